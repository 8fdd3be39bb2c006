"""An index of battle data files and seeded sampling from it.

:class:`BattleIndex` wraps the module's ``SampleIndexer``: it takes paths of
any kind, raises the package's exceptions and pickles as its list of paths
(so that a data-loader worker process can carry it). :func:`sample` draws a
batch with the interpreter lock released, reproducibly for a seed.

How rows are drawn: the native sampler (:func:`sample`) draws a record
uniformly, then a turn of it uniformly, so a frame of a battle of T turns is
drawn with probability proportional to 1/T: short battles are weighted up.
:func:`sample_frames` draws every indexed frame with the same probability
instead, and :class:`FrameTable` lists the frames for passes that cover each
once (``Loader(draw="epoch")``).
"""

from __future__ import annotations

import hashlib
import os
import secrets

import numpy as np

import zodizadive

from .errors import BadRecordError, BattleDataError, SamplingError, file_error
from .files import HEADER_SIZE, Paths, _bad_record, as_paths, check_file

__all__ = ["BattleIndex", "FrameTable", "sample", "sample_frames", "default_threads", "MAX_BATTLE_LENGTH"]

# The frame count field is 16 bits: no record is longer.
MAX_BATTLE_LENGTH = 0xFFFF


def default_threads() -> int:
    """The cores this process may run on."""
    return len(os.sched_getaffinity(0))


class BattleIndex:
    """Where each record of a set of battle data files begins.

    ``BattleIndex(paths)`` indexes one path or any iterable of them (str or
    os.PathLike); :meth:`add` indexes more. Each file is read once, whole; a
    file that cannot be read raises and leaves the index as it was, with
    none of the files of that call added.
    :meth:`keep_states` trades memory for sampling speed; a pickled index
    keeps the setting (the states themselves are kept anew)."""

    def __init__(self, paths: Paths = (), *, _splits: tuple[tuple[float, int, bool], ...] = ()):
        self.indexer = zodizadive.SampleIndexer()
        self._paths: list[str] = []
        self._records = 0
        self._states = (0, 0)
        # (fraction, seed, held out) of each split this index is a side of.
        self._splits = _splits
        self.add(paths)

    def split(self, fraction: float, seed: int = 0) -> tuple[BattleIndex, BattleIndex]:
        """Two indexes of the same files, ``(kept, held_out)``, that share no
        record: each record is held out with probability ``fraction``, decided
        by a hash of ``seed``, its file's name (not its directory) and its
        place in the file alone. So the split is the same on every machine and
        in every run, whatever order the files were given in, and a record
        stays on its side when more files are added. The held-out share is
        ``fraction`` up to chance (about 1/sqrt(records))."""
        if not 0 <= fraction <= 1:
            raise ValueError(f"fraction must be between 0 and 1, not {fraction}")
        return tuple(
            BattleIndex(self._paths, _splits=(*self._splits, (float(fraction), int(seed), held)))
            for held in (False, True)
        )  # type: ignore[return-value]

    def keep_states(self, every: int, max_bytes: int) -> None:
        """Keeps an engine state every ``every`` turns of the records drawn,
        within ``max_bytes`` in all (393 bytes a state), so that a draw
        replays fewer than ``every`` turns instead of up to the whole battle;
        the rows drawn are the same. ``every=0`` keeps none and frees them."""
        if every < 0 or max_bytes < 0:
            raise ValueError(f"every and max_bytes must be at least 0, not {every} and {max_bytes}")
        self.indexer.keep_states(every=every, max_bytes=max_bytes)
        self._states = (every, max_bytes)

    @property
    def state_bytes(self) -> int:
        """Bytes reserved for kept states."""
        return self.indexer.state_bytes()

    def add(self, paths: Paths) -> int:
        """Indexes every path not yet indexed; returns the records added."""
        added = 0
        before = list(self._paths)
        try:
            for p in as_paths(paths):
                if p in self._paths:
                    continue
                check_file(p)
                try:
                    entry = self.indexer.get(p)
                except RuntimeError as e:
                    check_file(p)
                    if getattr(e, "code", None) in (
                        "file_too_large_to_index",
                        "record_offset_beyond_32_bits",
                    ):
                        raise BattleDataError(f"{p}: {str(e).removeprefix('SampleIndexer.get: ')}", p) from e
                    raise _bad_record(p, e) from e
                for fraction, seed, held in self._splits:
                    keep = held_out(p, len(entry), fraction, seed) == held
                    entry[:] = [e for e, k in zip(entry, keep) if k]
                self._paths.append(p)
                added += len(entry)
        except BaseException:
            # All or nothing: files this call indexed before the failure are
            # dropped again, so they are neither sampled nor skipped later.
            self.indexer.prune(before)
            self._paths = before
            raise
        self._records += added
        return added

    @property
    def paths(self) -> list[str]:
        """The indexed files, in the order they were added."""
        return list(self._paths)

    @property
    def records(self) -> int:
        """Records indexed, over every file."""
        return self._records

    def __len__(self) -> int:
        return self._records

    def records_of(self, path) -> list[tuple[int, int]]:
        """The ``(offset, frames)`` of every record of ``path`` this index
        draws from, in file order (a split keeps only its side's). Raises
        ValueError for a path not indexed: asking must not add it (the
        sampler would then draw from it, unsplit)."""
        name = os.fsdecode(os.fspath(path))
        if name not in self._paths:
            raise ValueError(f"{name} is not indexed; add() it first")
        return list(self.indexer.get(name))

    def read_origin(self, origin) -> tuple[bytes, int, int]:
        """The record a sampled row came from, given the row's ``origin``
        (file, record, turn): ``(record bytes, frame count, turn)``, the
        record as :func:`read_battle_data` gives it, so that
        ``EncodedBattleFrames.from_bytes(data, frames)`` row ``turn`` is the
        sampled row. Raises IndexError for a file or record this index does
        not hold and the package's exceptions for a file changed since."""
        file, record, turn = (int(v) for v in origin)
        if not 0 <= file < len(self._paths):
            raise IndexError(f"file {file} is not one of the {len(self._paths)} indexed files")
        path = self._paths[file]
        records = self.indexer.get(path)
        if not 0 <= record < len(records):
            raise IndexError(f"record {record} is not one of the {len(records)} indexed records of {path}")
        offset, frames = records[record]
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                data = f.read(HEADER_SIZE)
                size = int.from_bytes(data[:4], "little")
                data += f.read(max(size - len(data), 0))
            zodizadive.check_battle_record(data)
        except OSError as e:
            raise file_error(path, e) from e
        except ValueError as e:
            raise BadRecordError(path, offset, str(e)) from e
        return data, frames, turn

    def __repr__(self) -> str:
        return f"BattleIndex({len(self._paths)} files, {self._records} records)"

    def __reduce__(self):
        return (_rebuilt, (self._paths, self._states, self._splits))


def held_out(path: str, records: int, fraction: float, seed: int) -> np.ndarray:
    """Which of a file's records a split with ``fraction`` and ``seed`` holds
    out (booleans, in file order)."""
    name = os.path.basename(os.fsdecode(path)).encode()
    key = int.from_bytes(
        hashlib.blake2b(name + seed.to_bytes(16, "little", signed=True), digest_size=8).digest()
    )
    x = np.arange(records, dtype=np.uint64) + np.uint64(key)
    with np.errstate(over="ignore"):  # splitmix64's finaliser, wrapping by design
        x = (x ^ (x >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        x = (x ^ (x >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        x ^= x >> np.uint64(31)
    return (x >> np.uint64(11)).astype(np.float64) * 2.0**-53 < fraction


def _rebuilt(paths: list[str], states: tuple[int, int], splits=()) -> BattleIndex:
    index = BattleIndex(paths, _splits=splits)
    if states[0]:
        index.keep_states(*states)
    return index


def as_indexer(index: BattleIndex | zodizadive.SampleIndexer | Paths) -> zodizadive.SampleIndexer:
    if isinstance(index, BattleIndex):
        return index.indexer
    if isinstance(index, zodizadive.SampleIndexer):
        return index
    return BattleIndex(index).indexer


def translate(e: Exception) -> Exception:
    """The package's exception for one raised by the module's seeded sampler."""
    if isinstance(e, OSError) and e.filename is not None:
        try:  # says a directory or a FIFO apart from other files that are not regular
            check_file(e.filename)
        except BattleDataError as named:
            return named
        return file_error(e.filename, e)
    path = getattr(e, "filename", None)
    if isinstance(e, RuntimeError) and path is not None:
        return BadRecordError(path, getattr(e, "offset", None), getattr(e, "reason", str(e)))
    if isinstance(e, RuntimeError):
        return SamplingError(str(e))
    return e


def sample(
    frames: zodizadive.EncodedBattleFrames,
    index: BattleIndex | zodizadive.SampleIndexer | Paths,
    *,
    threads: int | None = None,
    max_battle_length: int = MAX_BATTLE_LENGTH,
    min_iterations: int = 0,
    seed: int | None = None,
    worker_niceness: int = 0,
) -> int:
    """Fills every row of ``frames`` with a random turn of a random indexed
    record (the record drawn uniformly, then the turn: a frame of a T-turn
    battle has weight 1/T, so short battles are weighted up; see
    :func:`sample_frames` for frame-uniform draws), on ``threads`` worker threads (default: one per usable core), with
    the interpreter lock released. Returns the rows filled.

    Records longer than ``max_battle_length`` frames and turns searched fewer
    than ``min_iterations`` times are not drawn. The same ``seed``, index and
    filters give the same batch byte for byte, whatever the thread count;
    without one a fresh seed is drawn. Raises the package's exceptions: a
    file changed since it was indexed is named with the record's offset.
    ``worker_niceness`` lowers the workers' priority below the caller's."""
    threads = default_threads() if threads is None else threads
    # The native sampler returns 0 rows for no threads; a batch of nothing
    # is never what a caller meant.
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"sample: threads must be an int of at least 1, not {threads!r}")
    seed = secrets.randbits(64) if seed is None else seed
    try:
        return zodizadive.sample_seeded(
            frames,
            as_indexer(index),
            threads=threads,
            max_battle_length=max_battle_length,
            min_iterations=min_iterations,
            seed=seed,
            worker_niceness=worker_niceness,
        )
    except (OSError, RuntimeError) as e:
        raise translate(e) from e


class FrameTable:
    """Every frame an index can draw, as (file, record, turn): file ``f`` is
    ``paths[f]``, record ``r`` its ``r``-th record in the index. Records longer
    than ``max_battle_length`` frames are left out. Held as cumulative frame
    counts (8 bytes a record), not as a list of frames."""

    def __init__(self, index: BattleIndex, max_battle_length: int = MAX_BATTLE_LENGTH):
        self.paths = index.paths
        counts = [np.array([f for _, f in index.indexer.get(p)], dtype=np.int64) for p in self.paths]
        self._file = np.concatenate(
            [np.full(len(c), i, dtype=np.int64) for i, c in enumerate(counts)] or [[]]
        )
        self._record = np.concatenate([np.arange(len(c), dtype=np.int64) for c in counts] or [[]])
        frames = np.concatenate(counts or [[]]).astype(np.int64)
        frames[frames > max_battle_length] = 0
        self._ends = np.cumsum(frames)

    def __len__(self) -> int:
        return int(self._ends[-1]) if len(self._ends) else 0

    def locate(self, frames: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
        """(file, record, turn) of frames numbered 0 to len(self) - 1."""
        frames = np.asarray(frames, dtype=np.int64)
        r = np.searchsorted(self._ends, frames, side="right")
        start = np.where(r > 0, self._ends[r - 1], 0)
        return self._file[r], self._record[r], frames - start

    def encode(
        self,
        frames_out: zodizadive.EncodedBattleFrames,
        index: BattleIndex,
        frames: np.ndarray,
        *,
        threads: int | None = None,
        worker_niceness: int = 0,
    ) -> int:
        """Fills the first len(frames) rows of ``frames_out`` with the frames
        numbered ``frames``; returns the rows filled."""
        file, record, turn = self.locate(frames)
        try:
            return zodizadive.encode_turns(
                frames_out,
                index.indexer,
                paths=self.paths,
                file=file,
                record=record,
                turn=turn,
                threads=default_threads() if threads is None else threads,
                worker_niceness=worker_niceness,
            )
        except (OSError, RuntimeError) as e:
            raise translate(e) from e


def sample_frames(
    frames: zodizadive.EncodedBattleFrames,
    index: BattleIndex,
    *,
    seed: int | None = None,
    threads: int | None = None,
    max_battle_length: int = MAX_BATTLE_LENGTH,
    table: FrameTable | None = None,
) -> int:
    """As :func:`sample`, but every indexed frame is equally likely (long
    battles are not weighted down): the frames are drawn with replacement by
    a NumPy generator seeded with ``seed``, then encoded by the module's
    workers. ``table`` reuses a :class:`FrameTable` of ``index``."""
    table = FrameTable(index, max_battle_length) if table is None else table
    if len(table) == 0:
        raise SamplingError("no indexed frames to sample from")
    rng = np.random.default_rng(secrets.randbits(64) if seed is None else seed)
    return table.encode(frames, index, rng.integers(0, len(table), frames.size), threads=threads)
