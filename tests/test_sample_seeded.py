"""sample_seeded and the companion's sample: one batch per seed whatever the
thread count and whatever the buffer held, rows that are true encodings, the
interpreter lock released with the arrays held, failures raised, Ctrl-C."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest
from battle_files import frames_of, row_key, write_battles

import gen1_training as g
import zodizadive

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.fixture(scope="module")
def battles(tmp_path_factory):
    return write_battles(tmp_path_factory.mktemp("seeded") / "battles.bin", 40, 21, "-t", "80")


@pytest.fixture(scope="module")
def true_rows(battles):
    return {row_key(f, i) for _, n, f in frames_of(battles) for i in range(n)}


def seeded(frames, index, seed, threads=4, max_battle_length=65535, min_iterations=0):
    return zodizadive.sample_seeded(
        frames,
        index,
        threads=threads,
        seed=seed,
        max_battle_length=max_battle_length,
        min_iterations=min_iterations,
    )


def batch_bytes(frames):
    return [row_key(frames, i) for i in range(frames.size)]


def test_one_batch_per_seed_whatever_the_threads_and_the_buffer(battles, true_rows):
    index = zodizadive.SampleIndexer()
    index.get(battles)
    batches = {}
    for threads in (1, 3, 16):
        f = zodizadive.EncodedBattleFrames(300)
        assert seeded(f, index, 5, threads) == 300
        batches[threads] = batch_bytes(f)
    assert batches[1] == batches[3] == batches[16]
    assert set(batches[1]) <= true_rows and len(set(batches[1])) > 200

    # A buffer that held another batch gives the same batch again.
    reused = zodizadive.EncodedBattleFrames(300)
    seeded(reused, index, 6)
    assert batch_bytes(reused) != batches[1]
    seeded(reused, index, 5, threads=2)
    assert batch_bytes(reused) == batches[1]

    # Filters apply to every row.
    seeded(reused, index, 7, min_iterations=900, max_battle_length=60)
    assert (reused.iterations >= 900).all()


def thread_niceness():
    """The niceness of each of this process's threads."""
    out = []
    for task in os.listdir("/proc/self/task"):
        try:
            stat = open(f"/proc/self/task/{task}/stat").read()
        except OSError:  # the thread ended meanwhile
            continue
        out.append(int(stat.rsplit(")", 1)[1].split()[16]))
    return out


MASK = (1 << 64) - 1
GAMMA = 0x9E3779B97F4A7C15


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def modelled_rows(records, seed, rows, max_battle_length, min_iterations):
    """Each row's (record, turn) as the seeded sampler draws them: per row a
    splitmix64 stream from (seed, row); a record uniformly, redrawn when it
    is too long or has no turn with enough iterations, then a turn uniformly
    among those that have."""
    out = []
    for row in range(rows):
        state = mix((seed ^ mix((row + GAMMA) & MASK)) + GAMMA & MASK)

        def below(n):
            nonlocal state
            state = (state + GAMMA) & MASK
            return (mix((state + GAMMA) & MASK) * n) >> 64

        while True:
            r = below(len(records))
            _, n, f = records[r]
            turns = [t for t in range(n) if f.iterations[t, 0] >= min_iterations]
            if n <= max_battle_length and turns:
                out.append((r, turns[below(len(turns))]))
                break
    return out


@pytest.mark.parametrize("max_battle_length, min_iterations", [(65535, 0), (60, 0), (65535, 2)])
def test_rows_are_the_modelled_draws(battles, max_battle_length, min_iterations):
    # Pins what a seed gives, so that no change to the sampler's inner
    # workings (turns drawn before or after the record is walked, kept
    # states) moves a row.
    records = frames_of(battles)
    index = zodizadive.SampleIndexer()
    index.get(battles)
    frames = zodizadive.EncodedBattleFrames(64)
    seeded(frames, index, 99, max_battle_length=max_battle_length, min_iterations=min_iterations)
    want = modelled_rows(records, 99, 64, max_battle_length, min_iterations)
    assert batch_bytes(frames) == [row_key(records[r][2], t) for r, t in want]


def test_arrays_are_held_and_python_runs_during_the_call(battles):
    index = zodizadive.SampleIndexer()
    index.get(battles)
    # Long enough a call for a few dozen ticks even when each tick reads the
    # niceness of many threads (JAX, once imported by other tests, starts dozens).
    frames = zodizadive.EncodedBattleFrames(16000)
    pokemon = frames.pokemon
    done = threading.Event()
    refused, ticks, niceness = [], 0, set()
    own = os.nice(0)

    def call():
        zodizadive.sample_seeded(
            frames, index, threads=1, max_battle_length=65535, min_iterations=0, seed=1, worker_niceness=3
        )
        done.set()

    worker = threading.Thread(target=call)
    worker.start()
    while not done.is_set():
        ticks += 1
        try:
            pokemon.resize((1,), refcheck=False)
        except ValueError:
            refused.append(done.is_set())
        niceness.update(thread_niceness())
        time.sleep(0.001)
    worker.join()
    assert ticks > 10 and refused and not all(refused)
    assert min(own + 3, 19) in niceness and own in niceness  # the worker gave way
    assert frames.pokemon.shape == (16000, 2, 6, 198)
    # Released when the call returns.
    pokemon.resize((16000 * 2 * 6 * 198,), refcheck=False)


def test_failures_raise_naming_the_file_and_record(tmp_path, battles):
    path = tmp_path / "b.bin"
    data = open(battles, "rb").read()
    path.write_bytes(data)
    records = zodizadive.read_battle_data(str(path))
    index = g.BattleIndex(path)
    frames = zodizadive.EncodedBattleFrames(50)

    with pytest.raises(ValueError, match="threads must be at least 1"):
        seeded(frames, index.indexer, 1, threads=0)
    with pytest.raises(ValueError, match="no records to sample from"):
        seeded(frames, zodizadive.SampleIndexer(), 1)
    with pytest.raises(g.SamplingError, match="no record passes the filters"):
        g.sample(frames, index, max_battle_length=0, seed=1)
    with pytest.raises(RuntimeError, match="^no record passes the filters$") as native:
        seeded(frames, index.indexer, 1, max_battle_length=0)
    assert native.value.code == "no_record_passes_the_filters"
    frames.score.flags.writeable = False
    with pytest.raises(ValueError, match="encoded_frames.score: array is not writeable"):
        g.sample(frames, index, seed=1)
    frames = zodizadive.EncodedBattleFrames(50)

    # Every record's size field broken in place: the first record drawn names its offset.
    broken = bytearray(data)
    offset = 0
    for record, _ in records:
        broken[offset : offset + 4] = (10**7).to_bytes(4, "little")
        offset += len(record)
    path.write_bytes(broken)
    with pytest.raises(RuntimeError) as native:
        seeded(frames, index.indexer, 1)
    starts = {sum(len(r) for r, _ in records[:i]) for i in range(len(records))}
    assert native.value.filename == str(path) and native.value.offset in starts
    assert native.value.reason == "record size 10000000 is above the limit of 5439796 bytes"
    assert native.value.code == "record_size_above_limit"
    with pytest.raises(g.BadRecordError) as info:
        g.sample(frames, index, seed=1)
    assert info.value.path == str(path) and info.value.offset in starts

    path.unlink()
    with pytest.raises(FileNotFoundError) as native:
        seeded(frames, index.indexer, 1)
    assert native.value.filename == str(path) and native.value.code == "unable_to_open_file"
    with pytest.raises(g.MissingFileError):
        g.sample(frames, index, seed=1)
    path.mkdir()
    with pytest.raises(g.DirectoryError):
        g.sample(frames, index, seed=1)


ENDLESS = """
import signal, sys, time, zodizadive
# A shell that started the tests in the background left SIGINT ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
index = zodizadive.SampleIndexer()
entry = index.get(sys.argv[1])
entry.extend([(0, 1)] * 2_000_000)  # a bound on redraws far beyond any test
frames = zodizadive.EncodedBattleFrames(10)
print("ready", flush=True)
start = time.monotonic()
try:
    zodizadive.sample_seeded(frames, index, threads=2, max_battle_length=0, min_iterations=0, seed=1)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_stops_a_call_that_nothing_passes(battles):
    proc = subprocess.Popen([sys.executable, "-c", ENDLESS, battles], stdout=subprocess.PIPE, text=True)
    try:
        assert proc.stdout.readline().strip() == "ready"
        time.sleep(2)
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        out, _ = proc.communicate(timeout=30)
        assert out.strip() == "interrupted" and time.monotonic() - sent < 1.0
    finally:
        proc.kill()
        proc.wait()


@pytest.mark.parametrize("every, max_bytes", [(1, 1 << 30), (4, 1 << 30), (7, 40 * 393)])
def test_kept_states_change_no_row(battles, true_rows, every, max_bytes):
    plain = zodizadive.SampleIndexer()
    plain.get(battles)
    kept = zodizadive.SampleIndexer()
    kept.get(battles)
    kept.keep_states(every=every, max_bytes=max_bytes)
    a, b = zodizadive.EncodedBattleFrames(400), zodizadive.EncodedBattleFrames(400)
    # The first calls keep states, the later ones replay from them (several
    # threads racing to keep the same record's).
    for seed in (1, 2, 1):
        seeded(a, plain, seed, threads=8)
        seeded(b, kept, seed, threads=8)
        assert batch_bytes(a) == batch_bytes(b)
    assert 0 < kept.state_bytes() <= max_bytes and plain.state_bytes() == 0
    assert set(batch_bytes(b)) <= true_rows
    # sample uses them too; prune drops them with their file.
    assert zodizadive.sample(b, kept, 4, 65535, 0) == 400
    assert set(batch_bytes(b)) <= true_rows
    kept.prune([])
    assert kept.state_bytes() == 0


def test_kept_states_of_rewritten_bytes_are_not_used(tmp_path):
    # The file rewritten in place, every record the same length but with
    # another battle seed: the offsets still match, the kept states must not.
    path = write_battles(tmp_path / "data.bin", 8, 1, "-t", "60")
    index = zodizadive.SampleIndexer()
    index.get(path)
    index.keep_states(every=2, max_bytes=1 << 26)
    f = zodizadive.EncodedBattleFrames(300)
    seeded(f, index, 3)
    assert index.state_bytes() > 0
    data = bytearray(open(path, "rb").read())
    for offset, _ in index.get(path):
        data[offset + 6 + 376] ^= 0x5A  # a byte of the battle's random seed
    open(path, "wb").write(data)
    true = {row_key(fr, i) for _, n, fr in frames_of(path) for i in range(n)}
    seeded(f, index, 3)
    assert set(batch_bytes(f)) <= true
