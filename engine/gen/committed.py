"""Writing or checking a generator's committed outputs, shared by every
generator in this folder.

    python3 engine/gen/GENERATOR.py            # rewrite the outputs
    python3 engine/gen/GENERATOR.py --check    # exit 1, naming each stale output

A generator renders all its outputs in memory first, so a check compares
exactly what a rewrite would put on disk, byte for byte.
"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def write_or_check(outputs, argv, script):
    """outputs: {path: text}. Returns the process exit status."""
    args = argv[1:]
    if args not in ([], ["--check"]):
        print(f"usage: python3 {relative(script)} [--check]", file=sys.stderr)
        return 2
    encoded = {pathlib.Path(p): text.encode("utf-8") for p, text in outputs.items()}
    if args == ["--check"]:
        stale = [p for p, data in encoded.items() if not p.is_file() or p.read_bytes() != data]
        for p in stale:
            what = "missing" if not p.exists() else "differs from what the generator writes"
            print(f"{relative(p)}: {what}; run python3 {relative(script)}", file=sys.stderr)
        return 1 if stale else 0
    for p, data in encoded.items():
        p.write_bytes(data)
    return 0


def relative(path):
    path = pathlib.Path(path).resolve()
    try:
        return path.relative_to(ROOT).as_posix()
    except ValueError:
        return str(path)
