"""Resources: memory, references and file descriptors stay where they were
across repeated construction, calls and error paths; arrays that Python
holds outlive their buffer.

Memory is measured after a warm-up two ways: the bytes that malloc holds
for the program (native code and NumPy allocate there; after a steady call
the count comes back to the byte), under a bound that a leak of a few
hundred bytes per call breaks; and resident set size, under a generous
bound that keeping one buffer per call would break many times over. Under
AddressSanitizer, which keeps freed memory in quarantine and serves malloc
itself, only the reference and descriptor checks run.
"""

from __future__ import annotations

import ctypes
import gc
import os
import sys
import weakref

import numpy as np
import pytest
from battle_files import ROW_ARRAYS, TARGET_ARRAYS
from battles import battle, pokemon, side
from build_records import pack, write_file
from records import Update, write_record
from unreadable import UNREADABLE, place

import zodizadive as z

SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
PAGE = os.sysconf("SC_PAGE_SIZE")
MB = 1 << 20
START = battle(
    side([pokemon(143, moves=[(1, 35), (57, 15)]), pokemon(1)]), side([pokemon(65, moves=[(94, 10)])])
)

ARRAYS = {
    z.BattleFrames: [
        *TARGET_ARRAYS,
        "battle",
        "durations",
        "result",
        "choices",
    ],
    z.EncodedBattleFrames: [*ROW_ARRAYS, *(name for name, _, _ in z.origin_arrays)],
    z.OutputBuffer: ["pokemon", "active_pokemon", "sides", "value", "logit", "policy_logit", "policy"],
    z.BuildTrajectories: ["action", "mask", "policy", "value", "score", "start", "end"],
}


class MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()
    ]


_libc = ctypes.CDLL(None)
_libc.mallinfo2.restype = MallInfo2


def heap() -> int:
    """Bytes malloc has handed out and not had back, over every arena."""
    info = _libc.mallinfo2()
    return info.uordblks + info.hblkhd


def rss() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def fds() -> set[str]:
    return set(os.listdir("/proc/self/fd"))


def growth(step, iterations, warm_up=10) -> tuple[int, int]:
    """(heap, RSS) growth over `iterations` calls of step, after a warm-up."""
    for _ in range(warm_up):
        step()
    gc.collect()
    before = heap(), rss()
    for _ in range(iterations):
        step()
    gc.collect()
    return heap() - before[0], rss() - before[1]


def check_growth(step, iterations, heap_bound=16 << 10, rss_bound=16 * MB):
    grown_heap, grown_rss = growth(step, iterations)
    if not SANITIZED:
        assert grown_heap < heap_bound, f"malloc holds {grown_heap} bytes more after {iterations} calls"
        assert grown_rss < rss_bound, f"grew by {grown_rss / MB:.1f} MiB over {iterations} calls"


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("resources")
    battles = d / "battles.bin"
    record = write_record(START, 1, [Update(iterations=i) for i in range(20)])
    battles.write_bytes(record * 200)
    trajectories = d / "teams.bin"
    write_file(trajectories, [pack([(0, 1), (1, 1), (2, 1)])] * 8)
    return {"dir": d, "battles": str(battles), "record": record, "trajectories": str(trajectories)}


# ------------------------------------------------------------------ memory


def constructors(files):
    record = files["record"]
    return {
        "BattleFrames": lambda: z.BattleFrames(256),
        "EncodedBattleFrames": lambda: z.EncodedBattleFrames(64),
        "OutputBuffer": lambda: z.OutputBuffer(256),
        "BuildTrajectories": lambda: z.BuildTrajectories(8),
        "BattleFrames.from_bytes": lambda: z.BattleFrames.from_bytes(record, 256),
        "EncodedBattleFrames.from_bytes": lambda: z.EncodedBattleFrames.from_bytes(record, 64),
        "SampleIndexer.get": lambda: z.SampleIndexer().get(files["battles"]),
        "read_battle_data": lambda: z.read_battle_data(files["battles"]),
    }


@pytest.mark.parametrize(
    "name",
    [
        "BattleFrames",
        "EncodedBattleFrames",
        "OutputBuffer",
        "BuildTrajectories",
        "BattleFrames.from_bytes",
        "EncodedBattleFrames.from_bytes",
        "SampleIndexer.get",
        "read_battle_data",
    ],
)
def test_repeated_construction_keeps_memory_flat(files, name):
    # Each makes at least 100 KiB.
    check_growth(constructors(files)[name], 200)


def test_repeated_fills_keep_memory_flat(files):
    ix = z.SampleIndexer()
    ix.get(files["battles"])
    frames = z.EncodedBattleFrames(64)
    check_growth(lambda: z.sample(frames, ix, 2, 10**6, 0), 200)
    teams = z.BuildTrajectories(16)
    check_growth(lambda: z.read_build_trajectories(teams, [files["trajectories"]], 2), 200)


def swallow(call):
    def step():
        try:
            call()
        except (RuntimeError, ValueError, MemoryError):
            pass

    return step


def test_repeated_failures_keep_memory_flat(files, capfd):
    d = files["dir"]
    cut = d / "cut.bin"
    cut.write_bytes(files["record"] * 50 + files["record"][:-1])  # 50 records read, then refused
    ix = z.SampleIndexer()
    ix.get(files["battles"])
    ix.get(files["battles"])[:] = [(10**6, 1)]
    frames = z.EncodedBattleFrames(4)
    big = bytes(files["record"]) + bytes(10**5)
    steps = [
        swallow(lambda: z.read_battle_data(str(cut))),
        swallow(lambda: z.SampleIndexer().get(str(cut))),
        # A record with more updates than the capacity, in a large bytes object.
        swallow(lambda: z.EncodedBattleFrames.from_bytes(big, 1)),
        lambda: z.sample(frames, ix, 2, 10**6, 0),
        lambda: z.read_build_trajectories(z.BuildTrajectories(2), [str(d / "none")], 2),
    ]
    for step in steps:
        check_growth(step, 200)
    capfd.readouterr()


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer aborts on an allocation it cannot serve")
def test_construction_that_runs_out_of_memory_frees_what_it_made():
    # The first arrays are granted (untouched, so they cost address space
    # only); a later one cannot be. Where the kernel grants any request, the
    # size is such that the pokemon array exceeds the address space, so the
    # buffer never reaches the clear that would touch what was granted.
    with open("/proc/sys/vm/overcommit_memory") as f:
        rows = 10**11 if f.read().strip() == "1" else 10**9

    def step():
        with pytest.raises(MemoryError):
            z.EncodedBattleFrames(rows)

    check_growth(step, 20)


# ------------------------------------------------------------------ references


def fill(cls, files):
    """A buffer of cls with every array written by the module."""
    if cls is z.EncodedBattleFrames:
        ix = z.SampleIndexer()
        ix.get(files["battles"])
        buf = z.EncodedBattleFrames(8)
        assert z.sample(buf, ix, 2, 10**6, 0) == 8
    elif cls is z.BattleFrames:
        buf = z.BattleFrames.from_bytes(files["record"], 20)
    elif cls is z.BuildTrajectories:
        buf = z.BuildTrajectories(4)
        assert z.read_build_trajectories(buf, [files["trajectories"]], 2) == 4
    else:
        buf = z.OutputBuffer(3)
    return buf


@pytest.mark.parametrize("cls", list(ARRAYS), ids=lambda c: c.__name__)
def test_arrays_outlive_their_buffer_and_then_go(files, cls):
    buf = fill(cls, files)
    arrays = {n: getattr(buf, n) for n in ARRAYS[cls]}
    copies = {n: a.copy() for n, a in arrays.items()}
    gone = weakref.ref(buf)
    del buf
    gc.collect()
    assert gone() is None
    for n, a in arrays.items():
        np.testing.assert_array_equal(a, copies[n], err_msg=n)
        a[...] = 3  # still writeable memory of its own (a bool array holds True)
        assert (a == np.array(3).astype(a.dtype)).all(), n
    # Nothing else holds them: dropping Python's references frees them.
    refs = [weakref.ref(a) for a in arrays.values()]
    del arrays, a
    gc.collect()
    assert all(r() is None for r in refs)


def counts(*objects):
    return [sys.getrefcount(o) for o in objects]


def test_calls_leave_reference_counts_unchanged(files, capfd):
    d = files["dir"]
    ix = z.SampleIndexer()
    entry = ix.get(files["battles"])
    pair = entry[0]
    frames = z.EncodedBattleFrames(4)
    teams = z.BuildTrajectories(4)
    path = files["battles"]
    paths = [files["trajectories"], str(d / "missing")]
    good_paths = [files["trajectories"]]
    record = files["record"]
    short = record[:-3]
    held = (
        [
            ix,
            entry,
            pair,
            frames,
            teams,
            path,
            paths,
            paths[0],
            paths[1],
            good_paths,
            good_paths[0],
            record,
            short,
        ]
        + [getattr(frames, n) for n in ARRAYS[z.EncodedBattleFrames]]
        + [getattr(teams, n) for n in ARRAYS[z.BuildTrajectories]]
    )
    before = counts(*held)
    for _ in range(20):
        assert ix.get(path) is entry
        assert z.sample(frames, ix, 2, 10**6, 0) == 4
        assert z.read_build_trajectories(teams, good_paths, 2) == 4
        assert z.read_build_trajectories(teams, paths, 2) in (0, 4)  # the missing file may go undrawn
        z.EncodedBattleFrames.from_bytes(record, 20)
        z.BattleFrames.from_bytes(record, 20)
        for bad in (
            lambda: z.EncodedBattleFrames.from_bytes(record, 1),
            lambda: z.BattleFrames.from_bytes(short, 20),
            lambda: ix.get(str(d / "missing")),
            lambda: z.read_battle_data(str(d / "missing")),
        ):
            with pytest.raises(RuntimeError):
                bad()
        frames.score.flags.writeable = False
        assert z.sample(frames, ix, 2, 10**6, 0) == 0
        frames.score.flags.writeable = True
        saved = entry[:]
        entry[:] = [(10**6, 1)]  # past the end of the file
        assert z.sample(frames, ix, 2, 10**6, 0) == 0
        entry[:] = saved
        del saved
    gc.collect()
    assert counts(*held) == before
    capfd.readouterr()


def test_prune_releases_the_entries(files):
    ix = z.SampleIndexer()
    entry = ix.get(files["battles"])
    before = sys.getrefcount(entry)
    ix.prune([files["battles"]])
    assert sys.getrefcount(entry) == before
    ix.prune([])
    assert sys.getrefcount(entry) == before - 1
    ix.get(files["battles"])
    gone = weakref.ref(ix)
    del ix
    gc.collect()
    assert gone() is None


# ------------------------------------------------------------------ descriptors


def error_calls(files, tmp_path):
    """(name, call) pairs, each an error path of a reader."""
    record = files["record"]
    calls = []
    for kind in UNREADABLE:

        def read(kind=kind):
            with place(tmp_path / kind / "f.bin", kind) as p:
                with pytest.raises(RuntimeError):
                    z.read_battle_data(p)
                with pytest.raises(RuntimeError):
                    z.SampleIndexer().get(p)
                assert z.read_build_trajectories(z.BuildTrajectories(1), [p], 2) == 0

        calls.append((f"readers on a {kind} path", read))

        def sampled(kind=kind):
            p = tmp_path / ("s-" + kind) / "f.bin"
            p.parent.mkdir()
            p.write_bytes(record)
            ix = z.SampleIndexer()
            ix.get(str(p))
            p.unlink()
            with place(p, kind):
                assert z.sample(z.EncodedBattleFrames(2), ix, 2, 10**6, 0) == 0

        calls.append((f"sample of a {kind} path", sampled))

    for name, data in [
        ("truncated", record[:-1]),
        ("header", record[:5]),
        ("size 0", bytes(6)),
        ("size 2^32-1", b"\xff" * 4 + record[4:]),
    ]:

        def bad_file(data=data, name=name):
            p = tmp_path / (name + ".bin")
            p.write_bytes(record + data)
            with pytest.raises(RuntimeError):
                z.read_battle_data(str(p))
            ix = z.SampleIndexer()
            ix.get(files["battles"])
            ix.get(files["battles"])[:] = [(0, 20), (os.path.getsize(files["battles"]) - 3, 1)]
            assert z.sample(z.EncodedBattleFrames(50), ix, 2, 10**6, 0) == 0

        calls.append((f"{name} battle file", bad_file))

    for name, data in [
        ("odd size", bytes(130)),
        ("empty", b""),
        ("kind", pack([(0, 1)], kind=1)),
        ("bad action", pack([(65535, 1)])),
    ]:

        def bad_trajectories(data=data, name=name):
            p = tmp_path / (name + ".traj")
            p.write_bytes(data)
            assert z.read_build_trajectories(z.BuildTrajectories(2), [files["trajectories"], str(p)], 3) in (
                0,
                2,
            )

        calls.append((f"{name} trajectory file", bad_trajectories))

    def spoilt():
        b = z.BuildTrajectories(2)
        b.mask.flags.writeable = False
        assert z.read_build_trajectories(b, [files["trajectories"]], 2) == 0
        f = z.EncodedBattleFrames(2)
        f.pokemon.resize((1,), refcheck=False)
        ix = z.SampleIndexer()
        ix.get(files["battles"])
        assert z.sample(f, ix, 2, 10**6, 0) == 0

    calls.append(("spoilt arrays", spoilt))
    return calls


def test_no_descriptor_left_open_after_an_error(files, tmp_path, capfd):
    for name, call in error_calls(files, tmp_path):
        before = fds()
        call()
        gc.collect()
        assert fds() == before, name
    capfd.readouterr()


@pytest.mark.skipif(
    SANITIZED,
    reason="the sanitizers' runtime needs descriptors of its own "
    "to check memory, and misreports without them",
)
def test_worker_messages_name_descriptor_exhaustion(files, tmp_path):
    # Every descriptor the limit allows is taken before the calls, so the
    # workers' opens fail with EMFILE; the message must say so.
    script = f"""
import os, resource
import zodizadive as z
ix = z.SampleIndexer()
ix.get({files["battles"]!r})
frames, teams = z.EncodedBattleFrames(2), z.BuildTrajectories(2)
resource.setrlimit(resource.RLIMIT_NOFILE, (64, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
held = []
try:
    while True:
        held.append(os.open(os.devnull, os.O_RDONLY))
except OSError:
    pass
print(z.sample(frames, ix, 1, 10**6, 0), z.read_build_trajectories(teams, [{files["trajectories"]!r}], 1))
"""
    import subprocess

    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert out.stdout == "0 0\n", out.stderr
    assert out.stderr.splitlines() == [
        "unable to open file: Too many open files",
        "Failed to open file 0: Too many open files",
    ]
