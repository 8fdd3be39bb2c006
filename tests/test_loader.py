"""The Loader: a reproducible stream of batches filled ahead, batches that stay
intact for their documented lifetime, failures raised where the caller is, and
zero-copy hand-over to DLPack, JAX and PyTorch."""

import hashlib
import pathlib
import pickle
import re
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from battle_files import write_battles

import gen1_training as g
import zodizadive


@pytest.fixture(scope="module")
def battles(tmp_path_factory):
    return write_battles(tmp_path_factory.mktemp("loader") / "battles.bin", 30, 8, "-t", "60")


def checksum(batch):
    return hashlib.sha256(b"".join(a.tobytes() for a in batch)).hexdigest()


def wait_filled(loader, queued):
    """Until the filling thread has handed over `queued` batches not yet taken."""
    deadline = time.monotonic() + 30
    while loader._run.ready.qsize() < queued:
        assert time.monotonic() < deadline
        time.sleep(0.001)


def test_stream_is_the_seeded_sampler_per_pass_and_step(battles):
    loader = g.Loader(battles, 64, batches=3, seed=11, threads=2)
    first = [checksum(b) for b in loader]
    second = [checksum(b) for b in loader]
    assert len(first) == len(loader) == 3 and len(set(first + second)) == 6
    frames = zodizadive.EncodedBattleFrames(64)
    for epoch, sums in enumerate([first, second]):
        for step, s in enumerate(sums):
            g.sample(frames, loader.index, seed=g.loader.batch_seed(11, epoch, step), threads=5)
            assert checksum(g.loader._views(frames)) == s
    # The same stream from a copy made by pickling, as a worker process gets it.
    assert [
        checksum(b) for b in pickle.loads(pickle.dumps(g.Loader(battles, 64, batches=3, seed=11)))
    ] == first
    assert g.Batch._fields == tuple(f for f in g.Batch._fields)


@pytest.mark.parametrize("buffers, hold", [(2, 1), (3, 1), (3, 2)])
def test_a_held_batch_keeps_its_checksum_while_the_next_fill(battles, buffers, hold):
    loader = g.Loader(battles, 256, seed=3, threads=2, buffers=buffers, hold=hold)
    it = iter(loader)
    held = [next(it) for _ in range(hold)]
    sums = [checksum(b) for b in held]
    ahead = buffers - hold
    wait_filled(loader, ahead)  # every other buffer is filled
    assert [checksum(b) for b in held] == sums
    # One more taken: the oldest batch is given up, but still referred to
    # here, so another buffer is filled instead of its own.
    nxt = next(it)
    wait_filled(loader, ahead)
    assert [checksum(b) for b in held] == sums and checksum(nxt) not in sums
    it.close()


@pytest.mark.parametrize(
    "keep",
    [
        lambda b: b.pokemon[3:5],
        lambda b: np.from_dlpack(b.hp),
        lambda b: b.choice_indices.__dlpack__(),
        lambda b: memoryview(b.score),
        lambda b: b.nash_policies.reshape(-1)[::2],
    ],
    ids=["slice", "from_dlpack", "capsule", "memoryview", "strided view"],
)
def test_nothing_still_referred_to_is_rewritten_and_buffers_are_reused(battles, keep):
    loader = g.Loader(battles, 64, seed=5, threads=2)
    it = iter(loader)
    first = next(it)
    kept, want = keep(first), checksum(first)
    del first
    for _ in range(6):
        next(it)
        wait_filled(loader, 1)
    # Every batch but the kept one let go at once: its buffer stayed out of
    # use, and the others were refilled rather than new ones allocated.
    assert len(loader._buffers) == 3
    (buffer,) = [b for b in loader._buffers if b.in_use()]
    assert checksum(g.loader._views(buffer.frames)) == want
    del kept
    assert not buffer.in_use()
    it.close()


def test_a_queued_jax_step_reads_the_batch_it_was_given(battles):
    # JAX dispatches a jitted step and returns at once; the step reads the
    # batch's memory later, after the loop has taken more batches.
    jax = pytest.importorskip("jax")
    jnp = jax.numpy

    @jax.jit
    def step(x):
        y = x.reshape(x.shape[0], -1)[:, :198]
        for _ in range(30):
            y = jnp.tanh(y @ jnp.ones((198, 198), y.dtype) * 1e-3) + y
        return y.sum() * 0 + x.sum(dtype=jnp.float32)

    loader = g.Loader(battles, 512, batches=30, seed=9, threads=2)
    want, got = [], []
    for batch in loader:
        want.append(np.float32(batch.pokemon.sum(dtype=np.float32)))
        got.append(step(jnp.asarray(batch.pokemon)))
        got.append(step(jnp.from_dlpack(batch.pokemon)))
    got = [float(x) for x in got]
    assert got[0::2] == pytest.approx(want, rel=1e-6) and got[1::2] == pytest.approx(want, rel=1e-6)


def test_closed_from_another_thread_the_waiting_consumer_stops(battles, monkeypatch):
    gate = threading.Event()
    calls = []

    def slow_sample(*args, **kwargs):
        calls.append(1)
        if len(calls) > 1:
            gate.wait(10)
        return real_sample(*args, **kwargs)

    real_sample = g.loader.sample
    monkeypatch.setattr(g.loader, "sample", slow_sample)
    loader = g.Loader(battles, 16, seed=1, threads=1)
    it = iter(loader)
    next(it)
    outcome = []

    def consume():
        try:
            next(it)
            outcome.append("a batch")
        except StopIteration:
            outcome.append("stopped")

    consumer = threading.Thread(target=consume)
    consumer.start()
    time.sleep(0.05)  # the consumer waits for the batch being filled
    closer = threading.Thread(target=loader.close)
    closer.start()
    time.sleep(0.05)
    gate.set()
    closer.join(10)
    consumer.join(10)
    assert outcome == ["stopped"]
    # Closing or starting a pass from another thread at any moment: the
    # consumer always ends.
    monkeypatch.setattr(g.loader, "sample", real_sample)
    for trial in range(40):
        loader = g.Loader(battles, 8, seed=trial, threads=1)
        it = iter(loader)
        consumer = threading.Thread(target=lambda it=it: [None for _ in it])
        consumer.start()
        time.sleep(0.001 * (trial % 5))
        loader.close() if trial % 2 else iter(loader)
        consumer.join(10)
        assert not consumer.is_alive(), trial
        loader.close()


@pytest.mark.parametrize("interrupt", [False, True])
def test_a_script_ends_cleanly_with_the_filling_thread_busy(battles, tmp_path, interrupt):
    # A large batch on one thread: the fill ahead is still running when the
    # script ends or is interrupted.
    script = tmp_path / "train.py"
    script.write_text(
        # A shell that started the tests in the background left SIGINT ignored.
        "import signal\n"
        "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
        "import gen1_training as g\n"
        f"loader = g.Loader(g.BattleIndex({battles!r}), 20000, seed=1, threads=1)\n"
        "it = iter(loader)\n"
        "next(it)\n"
        "print('taken', flush=True)\n" + ("for b in it: pass\n" if interrupt else "")
    )
    proc = subprocess.Popen(
        [sys.executable, str(script)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    assert proc.stdout.readline() == "taken\n"
    if interrupt:
        time.sleep(0.2)
        proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=60)
    assert "terminate" not in err and "Abort" not in err
    if interrupt:
        assert proc.returncode == -signal.SIGINT and "KeyboardInterrupt" in err
    else:
        assert proc.returncode == 0, err


def test_failures_reach_the_caller(tmp_path, battles):
    path = tmp_path / "b.bin"
    data = open(battles, "rb").read()
    path.write_bytes(data)
    loader = g.Loader(path, 32, seed=1, threads=2)
    it = iter(loader)
    next(it)
    path.write_bytes(data[:400])  # every record but the first now runs past the end
    with pytest.raises(g.BadRecordError) as info:
        for _ in range(50):
            next(it)
    assert info.value.path == str(path)
    with pytest.raises(StopIteration):
        next(it)
    for bad in [dict(batch_size=0), dict(hold=2), dict(hold=0), dict(batches=-1)]:
        with pytest.raises(ValueError):
            g.Loader(battles, **(dict(batch_size=8) | bad))


def test_zero_copy_through_dlpack(battles):
    batch = next(iter(g.Loader(battles, 16, seed=2, threads=1)))
    for array in batch:
        shared = np.from_dlpack(array)
        assert np.shares_memory(shared, array) and shared.dtype == array.dtype


def test_zero_copy_into_jax(battles):
    jax = pytest.importorskip("jax")
    batch = next(iter(g.Loader(battles, 16, seed=2, threads=1)))
    # Without 64-bit types JAX narrows choice_indices (int64), which copies.
    x64 = jax.config.jax_enable_x64
    jax.config.update("jax_enable_x64", True)
    try:
        for name, array in zip(batch._fields, batch):
            x = jax.numpy.from_dlpack(array)
            assert x.unsafe_buffer_pointer() == array.ctypes.data, name
            assert np.array_equal(np.asarray(x), array)
    finally:
        jax.config.update("jax_enable_x64", x64)


def test_zero_copy_into_torch_and_the_dataloader_recipe(battles):
    torch = pytest.importorskip("torch")
    from torch.utils.data import DataLoader, IterableDataset

    class Batches(IterableDataset):
        def __init__(self, loader):
            self.loader = loader

        def __iter__(self):
            return iter(self.loader)

    loader = g.Loader(battles, 16, batches=2, seed=2, threads=1)
    tensors = list(DataLoader(Batches(loader), batch_size=None))
    assert len(tensors) == 2 and isinstance(tensors[0], g.Batch)
    batch = next(iter(loader))
    for _, array in zip(batch._replace(), batch):
        shared = torch.from_numpy(array)
        assert shared.data_ptr() == array.ctypes.data


def test_readme_loader_example(tmp_path, monkeypatch):
    readme = (pathlib.Path(__file__).resolve().parents[1] / "README.md").read_text()
    code = next(c for c in re.findall(r"```python\n(.*?)```", readme, re.S) if "g.Loader(index, 4096" in c)
    monkeypatch.chdir(tmp_path)
    write_battles(tmp_path / "battles.bin", 10, 3)
    scope = {}
    exec(compile(code.replace("batches=100", "batches=2"), "README.md", "exec"), scope)
    assert scope["x"].shape == (4096, 2 * 6 * 198)
