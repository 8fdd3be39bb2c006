"""A prefetching iterator over sampled batches.

:class:`Loader` draws each batch on a background thread, with the interpreter
lock released while the workers run, so the next batch fills while the caller
trains on the current one. Its arrays are NumPy arrays: ``torch.from_numpy``,
``numpy.from_dlpack`` and ``jax.numpy.from_dlpack`` take them without a copy.

Lifetime of a batch: its arrays are never rewritten while anything outside
the Loader still refers to them: the batch itself, a view or slice, a DLPack
capsule, a ``torch`` tensor or a JAX array that aliases them, or a JAX step
still queued on one. The Loader gives a buffer up once ``hold`` further
batches have been taken, and refills it only when nothing refers to its
arrays any more; a buffer still in use is left alone and another one is
allocated in its place, so memory grows to what the caller holds at once.
The other ``buffers - hold`` buffers are filled ahead: 2 buffers and
``hold=1`` is double buffering, 3 and ``hold=1`` triple buffering (two
batches ready, to ride out a slow draw).
"""

from __future__ import annotations

import atexit
import queue
import sys
import threading
import weakref
from collections.abc import Iterator
from typing import NamedTuple

import numpy as np

import zodizadive

from .sampling import MAX_BATTLE_LENGTH, BattleIndex, FrameTable, Paths, as_indexer, default_threads, sample

__all__ = ["Batch", "Loader", "batch_seed"]

_MASK = (1 << 64) - 1


def _splitmix(x: int) -> int:
    x = (x + 0x9E3779B97F4A7C15) & _MASK
    x = ((x ^ (x >> 30)) * 0xBF58476D1CE4E5B9) & _MASK
    x = ((x ^ (x >> 27)) * 0x94D049BB133111EB) & _MASK
    return x ^ (x >> 31)


def batch_seed(seed: int, epoch: int, step: int) -> int:
    """The sampler seed of batch ``step`` of pass ``epoch`` of a Loader seeded
    with ``seed``: depends on the three alone."""
    return _splitmix(_splitmix(_splitmix(seed & _MASK) ^ epoch) ^ step)


# One field per array of an encoded row, in the module's own lists: the
# frame's arrays, the training targets, then where each row came from.
_Fields = NamedTuple(  # type: ignore[misc]
    "Batch",
    [
        (name, np.ndarray)
        for name, _, _ in zodizadive.encoded_arrays + zodizadive.target_arrays + zodizadive.origin_arrays
    ],
)


class Batch(_Fields):
    """One batch of encoded frames, each field an array with ``batch_size``
    rows (shapes as on ``zodizadive.EncodedBattleFrames``). A NamedTuple of
    arrays, so ``torch.utils.data.DataLoader(batch_size=None)`` converts every
    field to a tensor without a copy.

    ``origin`` (int64, [batch_size, 3]) is where each row came from, for
    every draw mode: (file, record, turn), the file ``index.paths[file]``,
    the record entry ``record`` of ``index.records_of(path)`` and the turn
    the row of ``EncodedBattleFrames.from_bytes`` of that record.
    :meth:`BattleIndex.read_origin` gives the record back."""

    __slots__ = ()

    def for_player(self, player: int) -> Batch:
        """The batch as ``player`` (0 or 1) sees it: for player 1 every array
        with a side axis (axis 1 of length 2: Pokemon, active, HP, choices,
        policies) has its two sides swapped, so that side 0 is always the
        player's own, and the values and score become 1 - v, the player's
        chance of winning. The encoding is symmetric (a battle with its
        sides swapped encodes as the swapped rows), so a network trained on
        player 0's view plays player 1 on this one. Player 0's view is the
        batch itself; player 1's arrays are new C-contiguous copies."""
        if player == 0:
            return self
        if player != 1:
            raise ValueError(f"player must be 0 or 1, not {player}")
        out = []
        for name, a in zip(self._fields, self):
            if name in _VALUES:
                a = 1 - a
            elif a.ndim >= 2 and a.shape[1] == 2:
                a = np.ascontiguousarray(a[:, ::-1])
            out.append(a)
        return Batch(*out)


# Player 0's chance of winning, which player 1 sees as 1 - v.
_VALUES = frozenset({"empirical_value", "nash_value", "score"})


def _views(frames: zodizadive.EncodedBattleFrames, rows: int | None = None) -> Batch:
    # Views, not the buffer's own arrays: resizing or re-pickling a view
    # cannot free the memory that later batches are written into.
    return Batch(*(getattr(frames, name)[:rows] for name in Batch._fields))


def _references(frames: zodizadive.EncodedBattleFrames) -> tuple[int, ...]:
    # Every view, slice, DLPack capsule or framework array over a buffer's
    # memory holds a reference to the buffer's own array (NumPy collapses the
    # bases of views onto the array that owns the data).
    return tuple(sys.getrefcount(getattr(frames, name)) for name in Batch._fields)


class _Buffer:
    """One batch of memory and the reference counts of its arrays when
    nothing outside the Loader refers to them."""

    def __init__(self, batch_size: int):
        self.frames = zodizadive.EncodedBattleFrames(batch_size)
        self.unused = _references(self.frames)

    def in_use(self) -> bool:
        return _references(self.frames) != self.unused


_DONE = object()

# Every pass still running, so that the filling threads are stopped and
# joined before the interpreter finalizes: a thread still inside the sampler
# then would be torn down mid-call and abort the process.
_RUNS: weakref.WeakSet[_Run] = weakref.WeakSet()


@atexit.register
def _stop_all() -> None:
    for run in list(_RUNS):
        run.close()


def _worker_id() -> int:
    """1 + the id of the torch data-loader worker process this runs in, else 0.
    Looked up only if torch is already imported."""
    data = sys.modules.get("torch.utils.data")
    info = data.get_worker_info() if data is not None else None
    return 0 if info is None else info.id + 1


class _Run:
    """One pass over the loader: the filling thread and the hand-over queues."""

    def __init__(self, loader: Loader, epoch: int, worker: int):
        self.loader = loader
        self.epoch = epoch
        # Copies of one loader in several data-loader worker processes must
        # not all draw the same batches.
        self.seed = loader.seed if worker == 0 else _splitmix(loader.seed ^ _splitmix(worker))
        self.buffers = loader._buffers
        self.free: queue.SimpleQueue[int | None] = queue.SimpleQueue()
        self.ready: queue.SimpleQueue[object] = queue.SimpleQueue()
        self.held: list[int] = []
        self.lent: list[int] = []  # given up, but still referred to from outside
        self.stopping = False
        for b in range(len(self.buffers)):
            self.free.put(b)
        _RUNS.add(self)
        self.thread = threading.Thread(target=self._fill, name="gen1_training.Loader", daemon=True)
        self.thread.start()

    def _fill(self) -> None:
        lo = self.loader
        step = 0
        order = None
        if lo.draw == "epoch":  # every frame once, in an order of this pass's own
            rng = np.random.default_rng(batch_seed(self.seed, self.epoch, 1 << 63))
            order = rng.permutation(len(lo._table))
        try:
            while lo.batches is None or step < lo.batches:
                if order is not None and step * lo.batch_size >= len(order):
                    break
                b = self.free.get()
                if b is None or self.stopping:
                    return
                b = self._writable(b)
                frames = self.buffers[b].frames
                seed = batch_seed(self.seed, self.epoch, step)
                rows = None
                if lo.draw == "records":
                    sample(
                        frames,
                        lo._indexer,
                        threads=lo.threads,
                        max_battle_length=lo.max_battle_length,
                        min_iterations=lo.min_iterations,
                        seed=seed,
                        worker_niceness=lo.worker_niceness,
                    )
                else:
                    if order is not None:
                        chosen = order[step * lo.batch_size : (step + 1) * lo.batch_size]
                    else:
                        chosen = np.random.default_rng(seed).integers(0, len(lo._table), lo.batch_size)
                    rows = lo._table.encode(
                        frames,
                        lo.index,
                        chosen,
                        threads=lo.threads,
                        worker_niceness=lo.worker_niceness,
                    )
                self.ready.put((b, rows))
                step += 1
            self.ready.put(_DONE)
        except BaseException as e:  # handed to the caller's next()
            self.ready.put(e)

    def _writable(self, b: int) -> int:
        """Buffer b if nothing outside refers to it, else one that nothing
        does: a buffer given up earlier and since let go, or a new one."""
        if not self.buffers[b].in_use():
            return b
        self.lent.append(b)
        for i, lent in enumerate(self.lent):
            if not self.buffers[lent].in_use():
                return self.lent.pop(i)
        self.buffers.append(_Buffer(self.loader.batch_size))
        return len(self.buffers) - 1

    def next(self) -> Batch:
        if self.stopping:
            raise StopIteration
        # The oldest batch the caller holds is given up: its buffer may refill
        # once nothing refers to it.
        if len(self.held) >= self.loader.hold:
            self.free.put(self.held.pop(0))
        item = self.ready.get()
        # Closed from another thread meanwhile: whatever was handed over, the
        # pass is over.
        if self.stopping:
            raise StopIteration
        if item is _DONE:
            self.close()
            raise StopIteration
        if isinstance(item, BaseException):
            self.close()
            raise item
        b, rows = item
        self.held.append(b)
        return _views(self.buffers[b].frames, rows)

    def close(self) -> None:
        if not self.stopping:
            self.stopping = True
            self.free.put(None)
        if self.thread is not threading.current_thread():
            self.thread.join()
        # Wakes a consumer waiting in next() on another thread: the filling
        # thread may have left without handing anything over.
        self.ready.put(_DONE)
        _RUNS.discard(self)


class LoaderIterator(Iterator[Batch]):
    def __init__(self, run: _Run):
        self._run = run

    def __next__(self) -> Batch:
        return self._run.next()

    def close(self) -> None:
        """Stops the filling thread; batches already taken stay readable."""
        self._run.close()

    def __del__(self):
        try:
            self._run.close()
        except Exception:
            pass


class Loader:
    """An iterable over batches of ``batch_size`` frames sampled from ``index``
    (a :class:`~gen1_training.BattleIndex`, a ``zodizadive.SampleIndexer`` or
    paths), filled ahead on a background thread.

    ``batches`` bounds each pass (None: endless). Each ``iter()`` starts a
    pass; pass ``e``'s batch ``i`` is sampled with :func:`batch_seed` (seed,
    e, i), so a seeded loader yields the same batches in every run. A new pass
    stops the previous one (whose last batches then may be overwritten).
    ``threads`` sampler workers (default: half the usable cores: filling a
    batch is bound by memory bandwidth, and more workers than that slow the
    caller's step more than they speed the fill). ``buffers`` batches of memory, of which
    ``hold`` stay intact after they are handed out and the rest are filled
    ahead; see the module's docstring for how long a batch's arrays stay intact.
    The sampler's workers run ``worker_niceness`` (default 5) above the
    caller's niceness, so that on a busy machine filling ahead gives way to
    the training step, which is what the loop waits for; 0 keeps them equal.

    ``draw`` says how rows are drawn. ``"records"`` (the default) is the
    module's sampler: a record uniformly, then a turn of it uniformly, so a
    frame of a T-turn battle has weight 1/T and short battles are weighted up.
    ``"frames"`` draws every frame with the same probability (with
    replacement). ``"epoch"`` covers each frame of the index exactly once per
    pass, in an order shuffled anew for each pass (from the seed), and ends
    the pass there; its last batch has the frames left over, fewer rows than
    ``batch_size``, and ``len()`` counts the batches. The last two take a
    :class:`~gen1_training.BattleIndex` and leave ``min_iterations`` at 0.

    Pickles as its settings and paths (when given paths or a BattleIndex), so
    a data-loader worker process can rebuild it."""

    def __init__(
        self,
        index: BattleIndex | zodizadive.SampleIndexer | Paths,
        batch_size: int,
        *,
        batches: int | None = None,
        threads: int | None = None,
        max_battle_length: int = MAX_BATTLE_LENGTH,
        min_iterations: int = 0,
        seed: int | None = None,
        buffers: int = 2,
        hold: int = 1,
        worker_niceness: int = 5,
        draw: str = "records",
    ):
        if draw not in ("records", "frames", "epoch"):
            raise ValueError(f"draw must be 'records', 'frames' or 'epoch', not {draw!r}")
        if batch_size < 1:
            raise ValueError(f"batch_size must be at least 1, not {batch_size}")
        if not 1 <= hold < buffers:
            raise ValueError(f"hold must be at least 1 and below buffers ({buffers}), not {hold}")
        if batches is not None and batches < 0:
            raise ValueError(f"batches must be at least 0, not {batches}")
        if isinstance(index, (BattleIndex, zodizadive.SampleIndexer)):
            self.index = index
        else:
            self.index = BattleIndex(index)
        self._indexer = as_indexer(self.index)
        self.draw = draw
        self._table: FrameTable | None = None
        if draw != "records":
            if not isinstance(self.index, BattleIndex):
                raise TypeError(f"draw={draw!r} needs a BattleIndex or paths, not a zodizadive.SampleIndexer")
            if min_iterations:
                raise ValueError(f"draw={draw!r} does not filter by iterations; leave min_iterations at 0")
            self._table = FrameTable(self.index, max_battle_length)
        self.batch_size = batch_size
        self.batches = batches
        self.threads = max(1, default_threads() // 2) if threads is None else threads
        self.max_battle_length = max_battle_length
        self.min_iterations = min_iterations
        if seed is None:
            import secrets

            seed = secrets.randbits(64)
        self.seed = seed
        self.buffers = buffers
        self.hold = hold
        if worker_niceness < 0:
            raise ValueError(f"worker_niceness must be at least 0, not {worker_niceness}")
        self.worker_niceness = worker_niceness
        self._buffers = [_Buffer(batch_size) for _ in range(buffers)]
        self._epoch = 0
        self._run: _Run | None = None
        self._lock = threading.Lock()

    def __iter__(self) -> LoaderIterator:
        with self._lock:
            if self._run is not None:
                self._run.close()
            self._run = _Run(self, self._epoch, _worker_id())
            self._epoch += 1
            return LoaderIterator(self._run)

    def __len__(self) -> int:
        if self.draw == "epoch":
            whole = -(-len(self._table) // self.batch_size)
            return whole if self.batches is None else min(whole, self.batches)
        if self.batches is None:
            raise TypeError("an endless Loader (batches=None) has no length")
        return self.batches

    def close(self) -> None:
        """Stops the filling thread of the current pass."""
        with self._lock:
            if self._run is not None:
                self._run.close()

    def __enter__(self) -> Loader:
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __reduce__(self):
        if isinstance(self.index, zodizadive.SampleIndexer):
            raise TypeError(
                "a Loader over a zodizadive.SampleIndexer cannot be pickled; give it paths or a BattleIndex"
            )
        return (
            _rebuild,
            (
                self.index,
                self.batch_size,
                self.batches,
                self.threads,
                self.max_battle_length,
                self.min_iterations,
                self.seed,
                self.buffers,
                self.hold,
                self.worker_niceness,
                self.draw,
            ),
        )


def _rebuild(
    index,
    batch_size,
    batches,
    threads,
    max_battle_length,
    min_iterations,
    seed,
    buffers,
    hold,
    worker_niceness,
    draw="records",
) -> Loader:
    return Loader(
        index,
        batch_size,
        batches=batches,
        threads=threads,
        max_battle_length=max_battle_length,
        min_iterations=min_iterations,
        seed=seed,
        buffers=buffers,
        hold=hold,
        worker_niceness=worker_niceness,
        draw=draw,
    )
