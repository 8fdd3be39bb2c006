"""Readers of battle data files that raise instead of returning nothing.

``read_battle_data`` is all or nothing, as the module's own reader: a file
with one bad record raises :class:`~gen1_training.errors.BadRecordError`
naming the record's byte offset. ``salvage_battle_data`` is for a file whose
writer was cut short: it keeps every whole record before the first one that
does not parse as a whole battle and warns how many bytes it dropped.
"""

from __future__ import annotations

import os
import stat
import warnings
from collections.abc import Iterable

import zodizadive

from .errors import BadRecordError, DirectoryError, NotRegularFileError, SalvageWarning, file_error

__all__ = [
    "PathLike",
    "Paths",
    "as_paths",
    "check_file",
    "read_battle_data",
    "salvage_battle_data",
    "whole_records_end",
]

PathLike = str | os.PathLike[str]
Paths = PathLike | Iterable[PathLike]

# The record framing (little-endian): u32 size of the whole record, u16 frame
# count, then at least the 384 battle bytes and the result byte.
HEADER_SIZE = 6
SMALLEST_RECORD = HEADER_SIZE + 384 + 1


def as_paths(paths: Paths) -> list[str]:
    """One path or any iterable of paths (str or os.PathLike), as a list of str.
    A str or a Path is one path, never a sequence of characters."""
    if isinstance(paths, (str, os.PathLike)):
        return [os.fsdecode(paths)]
    if isinstance(paths, bytes):
        raise TypeError("paths must be str or os.PathLike, not bytes")
    out = []
    for p in paths:
        if not isinstance(p, (str, os.PathLike)):
            raise TypeError(f"a path must be str or os.PathLike, not {type(p).__name__}")
        out.append(os.fsdecode(p))
    return out


def check_file(path: PathLike) -> int:
    """The size of the regular file at path, or the error that says why it
    cannot be read. Opened non-blocking, so a FIFO is refused, never waited on."""
    name = os.fsdecode(path)
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as e:
        raise file_error(name, e) from None
    try:
        st = os.fstat(fd)
    finally:
        os.close(fd)
    if stat.S_ISDIR(st.st_mode):
        raise DirectoryError(f"{name}: is a directory, not a battle data file", name)
    if not stat.S_ISREG(st.st_mode):
        raise NotRegularFileError(f"{name}: not a regular file (a FIFO, device or socket)", name)
    return st.st_size


def _walk(
    view: memoryview | bytes, length: int, read_header
) -> tuple[list[tuple[int, int, int]], int, str | None]:
    """(offset, size, frames) of each whole record from the start, the byte
    where the whole records end, and why the next one is not whole (None when
    the file ends there)."""
    records = []
    offset = 0
    while offset < length:
        left = length - offset
        if left < HEADER_SIZE:
            return records, offset, f"the file ends {left} bytes into a record header"
        header = read_header(offset)
        size = int.from_bytes(header[0:4], "little")
        frames = int.from_bytes(header[4:6], "little")
        if size < SMALLEST_RECORD:
            return (
                records,
                offset,
                (f"record size {size} is below the smallest record ({SMALLEST_RECORD} bytes)"),
            )
        if size > left:
            return (
                records,
                offset,
                (f"a record of {size} bytes runs past the end of the file ({left} bytes left)"),
            )
        records.append((offset, size, frames))
        offset += size
    return records, offset, None


def whole_records_end(path: PathLike) -> tuple[int, int, str | None]:
    """(bytes of whole records from the start, file size, why the rest is not a
    whole record or None) for the battle data file at path. Reads only the
    record headers."""
    name = os.fsdecode(path)
    check_file(name)
    with open(name, "rb", buffering=0) as f:
        length = os.fstat(f.fileno()).st_size

        def header(offset):
            f.seek(offset)
            return f.read(HEADER_SIZE)

        _, end, reason = _walk(b"", length, header)
    return end, length, reason


def _bad_record(path: str, native: Exception) -> BadRecordError:
    """The module refused path: find the first record that breaks the framing
    and name it, or pass on the module's own reason."""
    end, length, reason = whole_records_end(path)
    if reason is not None:
        return BadRecordError(path, end, reason)
    message = str(native)
    for prefix in ("read_battle_data: ", "SampleIndexer.get: "):
        message = message.removeprefix(prefix)
    return BadRecordError(path, None, message)


def _read_one(path: str) -> list[tuple[bytes, int]]:
    check_file(path)
    try:
        return zodizadive.read_battle_data(path)
    except RuntimeError as e:
        check_file(path)  # it may have gone or changed kind since
        raise _bad_record(path, e) from e


def read_battle_data(paths: Paths) -> list[tuple[bytes, int]]:
    """Every record of one battle data file, or of several in the order given,
    as ``(record bytes, frame count)`` pairs.

    All or nothing: raises :class:`~gen1_training.errors.MissingFileError`,
    :class:`~gen1_training.errors.DirectoryError`,
    :class:`~gen1_training.errors.NotRegularFileError`,
    :class:`~gen1_training.errors.FilePermissionError` or
    :class:`~gen1_training.errors.BadRecordError` (with the record's byte
    offset) for the first file that cannot be read whole."""
    out: list[tuple[bytes, int]] = []
    for p in as_paths(paths):
        out.extend(_read_one(p))
    return out


def salvage_battle_data(path: PathLike) -> list[tuple[bytes, int]]:
    """The whole records at the start of a battle data file that may have been
    cut short (a writer killed, a full disk), as ``(record bytes, frame
    count)`` pairs.

    Stops before the first record that the file does not hold whole, whose
    header is impossible or whose updates do not parse as a whole battle
    (the readers' own check), and then warns with a
    :class:`~gen1_training.errors.SalvageWarning` naming the bytes kept and
    dropped. A file that reads whole gives the same records as
    :func:`read_battle_data`, without a warning."""
    name = os.fsdecode(path)
    check_file(name)
    with open(name, "rb") as f:
        data = f.read()
    view = memoryview(data)
    records, end, reason = _walk(view, len(data), lambda o: view[o : o + HEADER_SIZE])
    # A header alone can be a torn record's: a file cut inside a record and
    # then appended to has a size field that spans the seam. Each record must
    # parse whole, as the readers parse it.
    whole = []
    for o, s, frames in records:
        record = bytes(view[o : o + s])
        try:
            zodizadive.check_battle_record(record)
        except ValueError as e:
            end, reason = o, f"the record at byte {o} is not a whole battle: {e}"
            break
        whole.append((record, frames))
    if reason is None:
        return whole
    warnings.warn(SalvageWarning(name, end, len(data) - end, len(whole), reason), stacklevel=2)
    return whole
