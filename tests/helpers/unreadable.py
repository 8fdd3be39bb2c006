"""Paths that cannot be read, for the error paths of the file readers.

Tests run as root, for whom a file of mode 000 is readable, so unreadable
paths are made other ways: a directory, a missing file, a path under a
regular file (ENOTDIR) and a FIFO.
"""

from __future__ import annotations

import contextlib
import os
import subprocess

UNREADABLE = ["directory", "missing", "under a file", "fifo"]


@contextlib.contextmanager
def fifo(path):
    """A FIFO at path. A reader that opens it must fail at once; should one
    block instead (with the interpreter lock held, so no Python thread could
    help), a writer process opens it after a delay, so the reader gets
    end-of-file and fails its test rather than hanging the run."""
    os.mkfifo(path)
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    writer = subprocess.Popen(["sh", "-c", 'sleep 5; exec 3>"$0"', str(path)], env=env)
    try:
        yield str(path)
    finally:
        writer.kill()
        writer.wait()


def place(path, content):
    """Puts the case's file at path (inside a directory of its own): bytes, or
    a kind of unreadable path."""
    path.parent.mkdir(exist_ok=True)
    if content == "directory":
        path.mkdir()
    elif content == "missing":
        pass
    elif content == "under a file":  # ENOTDIR: the parent is a regular file
        path.parent.rmdir()
        path.parent.write_bytes(b"")
    elif content == "fifo":
        return fifo(path)
    else:
        path.write_bytes(content)
    return contextlib.nullcontext(str(path))
