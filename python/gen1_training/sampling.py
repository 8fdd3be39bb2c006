"""An index of battle data files and seeded sampling from it.

:class:`BattleIndex` wraps the module's ``SampleIndexer``: it takes paths of
any kind, raises the package's exceptions and pickles as its list of paths
(so that a data-loader worker process can carry it). :func:`sample` draws a
batch with the interpreter lock released, reproducibly for a seed.
"""

from __future__ import annotations

import os
import secrets

import zodizadive

from .errors import BadRecordError, BattleDataError, SamplingError, file_error
from .files import Paths, _bad_record, as_paths, check_file

__all__ = ["BattleIndex", "sample", "default_threads", "MAX_BATTLE_LENGTH"]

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

    def __init__(self, paths: Paths = ()):
        self.indexer = zodizadive.SampleIndexer()
        self._paths: list[str] = []
        self._records = 0
        self._states = (0, 0)
        self.add(paths)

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
                    if getattr(e, "code", None) in ("file_too_large_to_index", "record_offset_beyond_32_bits"):
                        raise BattleDataError(f"{p}: {str(e).removeprefix('SampleIndexer.get: ')}", p) from e
                    raise _bad_record(p, e) from e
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

    def __repr__(self) -> str:
        return f"BattleIndex({len(self._paths)} files, {self._records} records)"

    def __reduce__(self):
        return (_rebuilt, (self._paths, self._states))


def _rebuilt(paths: list[str], states: tuple[int, int]) -> BattleIndex:
    index = BattleIndex(paths)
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
    record, on ``threads`` worker threads (default: one per usable core), with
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
