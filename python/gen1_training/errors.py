"""Exceptions that name their cause and the file.

Every one derives from :class:`BattleDataError`, and also from the built-in
exception a caller would catch for the same cause (a missing file is a
:class:`FileNotFoundError`, a bad record a :class:`ValueError`), so code that
knows nothing of this package still handles them.
"""

from __future__ import annotations

import errno as _errno
import os

__all__ = [
    "BattleDataError",
    "BattleFileError",
    "MissingFileError",
    "DirectoryError",
    "NotRegularFileError",
    "FilePermissionError",
    "BadRecordError",
    "SamplingError",
    "ShardError",
    "SalvageWarning",
]


class BattleDataError(Exception):
    """Base of every error this package raises about battle data."""

    path: str | None

    def __init__(self, message: str, path: str | os.PathLike[str] | None = None):
        super().__init__(message)
        self.path = None if path is None else os.fsdecode(path)


class BattleFileError(BattleDataError, OSError):
    """A file that cannot be opened or read; ``path`` names it, ``errno`` the
    system's reason where there is one."""

    def __init__(self, message: str, path: str | os.PathLike[str], errno: int | None = None):
        BattleDataError.__init__(self, message, path)
        # OSError's own fields, set by hand so that the message stays ours.
        self.errno = errno
        self.strerror = os.strerror(errno) if errno else None
        self.filename = self.path

    def __str__(self) -> str:
        return str(self.args[0])


class MissingFileError(BattleFileError, FileNotFoundError):
    """The path names nothing (or a directory on the way is missing)."""


class DirectoryError(BattleFileError, IsADirectoryError):
    """The path names a directory, not a battle data file."""


class NotRegularFileError(BattleFileError):
    """The path names a FIFO, a device, a socket or a path under a regular file:
    the readers take regular files only, so that none can block."""


class FilePermissionError(BattleFileError, PermissionError):
    """The file exists but may not be read."""


class BadRecordError(BattleDataError, ValueError):
    """A record that breaks the format: ``path`` is the file, ``offset`` the
    byte where the record begins (None where the reader does not say),
    ``reason`` what is wrong."""

    offset: int | None
    reason: str

    def __init__(self, path: str | os.PathLike[str], offset: int | None, reason: str):
        where = f"record at byte {offset}" if offset is not None else "a record"
        super().__init__(f"{os.fsdecode(path)}: {where}: {reason}", path)
        self.offset = offset
        self.reason = reason


class SamplingError(BattleDataError, RuntimeError):
    """Sampling failed for a reason that is not one file's, e.g. nothing passes
    the filters or no worker thread could be started."""


class ShardError(BattleDataError, RuntimeError):
    """A generation job could not write or verify a shard."""


class SalvageWarning(UserWarning):
    """A salvaging reader dropped the unreadable end of a file: ``path``, the
    ``kept`` bytes (whole records) and the ``dropped`` bytes after them."""

    def __init__(self, path: str, kept: int, dropped: int, records: int, reason: str):
        super().__init__(
            f"{path}: kept {records} whole records ({kept} bytes); dropped the last {dropped} bytes: {reason}"
        )
        self.path, self.kept, self.dropped, self.records, self.reason = (path, kept, dropped, records, reason)


def file_error(path: str | os.PathLike[str], err: OSError) -> BattleFileError:
    """The error of this package for an OSError raised on opening path."""
    name = os.fsdecode(path)
    code = err.errno
    reason = os.strerror(code) if code else str(err)
    if code == _errno.ENOENT:
        return MissingFileError(f"{name}: no such file", name, code)
    if code == _errno.EISDIR:
        return DirectoryError(f"{name}: is a directory, not a battle data file", name, code)
    if code in (_errno.EACCES, _errno.EPERM):
        return FilePermissionError(f"{name}: permission denied", name, code)
    if code == _errno.ENOTDIR:
        return NotRegularFileError(f"{name}: a path under a file that is not a directory", name, code)
    return BattleFileError(f"{name}: cannot be opened: {reason}", name, code)
