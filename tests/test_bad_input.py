"""Bad input across the readers: every file, record and array that a user can
hand the module gives its documented error or a defined result.

Files: each case is the byte content (or kind) of one file, with the outcome
of every reader that takes it. The record readers are checked against a
plain-Python model of their checks, so random files get exact expectations.
Arrays: each writer meets buffers whose arrays Python has spoilt in place.

Memory safety itself (nothing read or written outside a record or an array)
is what the sanitized run of this file checks; here each call must finish
with its outcome, never hang (see unreadable.fifo).
"""

from __future__ import annotations

import os
import random
import struct

import numpy as np
import pytest
from battle_files import ROW_ARRAYS
from battles import battle, pokemon, side
from build_records import pack, write_file
from records import Update, write_record
from unreadable import UNREADABLE, place

import zodizadive as z

START = battle(
    side([pokemon(143, moves=[(1, 35), (57, 15)]), pokemon(1)]), side([pokemon(65, moves=[(94, 10)])])
)
GOOD = write_record(START, 1, [Update(iterations=3), Update(iterations=4)])
# The largest record every reader takes: 65535 updates of nine choices each.
LIMIT = 391 + 65535 * (11 + 4 * 18)


# ------------------------------------------------------------------ models


def parse(data: bytes, capacity: int | None = None):
    """(error message or None, [(m, n) per update]) for one record."""
    if len(data) < 6:
        return f"record of {len(data)} bytes is shorter than its header", []
    size = struct.unpack_from("<I", data)[0]
    if size < 391:
        return f"record size {size} is below 391", []
    if size > len(data):
        return f"record size {size} exceeds the {len(data)} bytes given", []
    if size > LIMIT:
        return f"record size {size} is above the limit of {LIMIT} bytes", []
    o, counts = 391, []
    while o < size:
        m, n = (data[o] & 15) + 1, (data[o] >> 4) + 1
        if m > 9 or n > 9:
            return f"update {len(counts)} has {m if m > 9 else n} choices for a player, more than 9", []
        if 11 + 4 * (m + n) > size - o:
            return f"update {len(counts)} overruns the record of {size} bytes", []
        counts.append((m, n))
        o += 11 + 4 * (m + n)
    frames = struct.unpack_from("<H", data, 4)[0]
    if frames != len(counts):
        return f"header frame count {frames} disagrees with the record's {len(counts)} updates", []
    if capacity is not None and len(counts) > capacity:
        return (f"record has {len(counts)} updates, more than the capacity of {capacity} frames", counts)
    return None, counts


def read_model(data: bytes):
    """read_battle_data's result for a file: ("error", message) or ("ok", list)."""
    pos, out = 0, []
    while pos < len(data):
        left = len(data) - pos
        if left < 4:
            return "error", "read_battle_data: bad offset read"
        if left < 6:
            return "error", "read_battle_data: bad frame count read"
        size, frames = struct.unpack_from("<IH", data, pos)
        if size < 391:
            return "error", f"read_battle_data: record size {size} is below 391"
        if size > left:
            return "error", "read_battle_data: bad battle buffer read"
        if size > LIMIT:
            return "error", f"read_battle_data: record size {size} is above the limit of {LIMIT} bytes"
        out.append((data[pos : pos + size], frames))
        pos += size
    return "ok", out


def sample_model(data: bytes):
    """The sampler's outcome for a file whose index says one record at offset 0:
    ("error", line), ("ok", [(m, n) per update]) or ("redraw", []) for a
    record without updates, which is drawn again until the attempts run out."""
    if len(data) < 4:
        return "error", "bad offset read"
    if len(data) < 6:
        return "error", "bad frame count read"
    size = struct.unpack_from("<I", data)[0]
    if size < 384:
        return "error", "bad offset length"
    if size > LIMIT:
        return "error", f"record size {size} is above the limit of {LIMIT} bytes"
    if size > len(data):
        return "error", "bad battle buffer read"
    error, counts = parse(data[:size])
    if error:
        return "error", error
    return ("ok", counts) if counts else ("redraw", [])


# ------------------------------------------------------------------ files


def with_size(size: int, record: bytes = GOOD) -> bytes:
    return struct.pack("<I", size) + record[4:]


def with_counts(byte: int) -> bytes:
    """GOOD with the first update's packed counts byte replaced."""
    rec = bytearray(GOOD)
    rec[391] = byte
    return bytes(rec)


def random_file(seed: int) -> bytes:
    """Records whose size fields, counts bytes and lengths are drawn at random:
    mostly plausible, sometimes off by a little or by a lot."""
    rng = random.Random(seed)
    out = b""
    for _ in range(rng.randint(1, 3)):
        body = bytes(rng.randrange(256) for _ in range(385 + rng.choice([0, 19, 31, 60, 200])))
        body = (
            body[:385]
            + bytes([rng.choice([0x00, 0x11, 0x21, 0x88, 0x09, 0xF0, rng.randrange(256)])])
            + body[386:]
        )
        size = 6 + len(body)
        size = rng.choice([size, size, size + rng.randint(-3, 3), rng.randrange(2**32), rng.randrange(400)])
        out += struct.pack("<IH", size, rng.randrange(65536)) + body
    if rng.random() < 0.4:
        out = out[: rng.randrange(len(out))]
    return out


BATTLE_FILES = [
    ("empty", b""),
    ("good", GOOD),
    ("header cut at 3", GOOD[:3]),
    ("header cut at 5", GOOD[:5]),
    ("body cut", GOOD[:-10]),
    ("second record cut", GOOD + GOOD[:400]),
    *[(f"size {s}", with_size(s)) for s in (0, 1, 5, 390, 391, 2**32 - 1)],
    ("size past the file", with_size(len(GOOD) + 1)),
    ("size 384 in the sampler's bounds", with_size(384)),
    ("size above the limit", with_size(LIMIT + 1) + bytes(LIMIT + 1 - len(GOOD))),
    ("size inside the last update", with_size(len(GOOD) - 1)),
    *[(f"counts byte {b:#04x}", with_counts(b)) for b in (0x09, 0x90, 0xFF, 0x8F)],
    # Counts of 9 and 9 are the most the format allows.
    (
        "nine choices each",
        write_record(START, 0, [Update(empirical=([1] * 9, [2] * 9), nash=([3] * 9, [4] * 9))]),
    ),
    *[(f"random {seed}", random_file(seed)) for seed in range(12)],
]


@pytest.mark.parametrize(
    "name,content", BATTLE_FILES + [(k, k) for k in UNREADABLE], ids=[c[0] for c in BATTLE_FILES] + UNREADABLE
)
def test_battle_file_readers(tmp_path, capfd, name, content):
    with place(tmp_path / "read" / "data.bin", content) as path:
        # read_battle_data and SampleIndexer.get
        outcome = (
            ("error", "read_battle_data: Failed to open file: " + path)
            if content in UNREADABLE
            else read_model(content)
        )
        ix = z.SampleIndexer()
        if outcome[0] == "error":
            for call in (z.read_battle_data, ix.get):
                with pytest.raises(RuntimeError) as e:
                    call(path)
                assert str(e.value) == outcome[1]
            assert ix.size() == 0
        else:
            assert z.read_battle_data(path) == outcome[1]
            offsets = np.cumsum([0] + [len(r) for r, _ in outcome[1]])[:-1].tolist()
            assert ix.get(path) == [(o, n) for o, (_, n) in zip(offsets, outcome[1])]

    # from_bytes: the file's bytes as one record, capacity 2.
    if content not in UNREADABLE:
        error, counts = parse(content, 2)
        for cls in (z.BattleFrames, z.EncodedBattleFrames):
            if error:
                with pytest.raises(RuntimeError) as e:
                    cls.from_bytes(content, 2)
                assert str(e.value) == "from_bytes: " + error
            else:
                frames = cls.from_bytes(content, 2)
                want = np.zeros((2, 2), np.uint8)
                if counts:
                    want[: len(counts)] = counts
                assert (frames.k[:, :, 0] == want).all()

    # sample: the file was indexed while it held GOOD, then replaced.
    good = tmp_path / "sampled" / "data.bin"
    good.parent.mkdir()
    good.write_bytes(GOOD)
    ix = z.SampleIndexer()
    ix.get(str(good))
    good.unlink()
    outcome = ("error", "unable to open file") if content in UNREADABLE else sample_model(content)
    if outcome[0] == "redraw":
        return  # test_sample covers the bound on redraws
    capfd.readouterr()
    with place(good, content):
        buf = z.EncodedBattleFrames(3)
        got = z.sample(buf, ix, 2, 10**6, 0)
    err = capfd.readouterr().err
    if outcome[0] == "error":
        assert got == 0 and set(err.splitlines()) == {outcome[1]}, err
    else:
        assert got == 3 and err == ""
        assert {tuple(r) for r in buf.k[:, :, 0].tolist()} <= set(outcome[1])


@pytest.mark.parametrize("choices", [1, 9])
def test_records_of_65535_updates_pass_every_reader(tmp_path, capfd, choices):
    # 1.25 MB with one choice each, the size limit itself with nine.
    update = Update(empirical=([0] * choices, [0] * choices), nash=([0] * choices, [0] * choices))
    record = write_record(START, 1, [update.encode()] * 65535)
    assert len(record) == (LIMIT if choices == 9 else 391 + 65535 * 19)
    path = tmp_path / "long.bin"
    path.write_bytes(record)
    assert z.read_battle_data(str(path)) == [(record, 65535)]
    ix = z.SampleIndexer()
    assert ix.get(str(path)) == [(0, 65535)]
    assert z.BattleFrames.from_bytes(record, 65535).k[-1, 0, 0] == choices
    buf = z.EncodedBattleFrames(2)
    assert z.sample(buf, ix, 2, 65535, 0) == 2, capfd.readouterr().err


@pytest.mark.parametrize("header, updates", [(3, 1009), (5, 4), (1, 0)])
def test_frame_count_that_disagrees_with_the_updates(tmp_path, capfd, header, updates):
    record = write_record(START, 1, [Update()] * updates, frame_count=header)
    message = f"header frame count {header} disagrees with the record's {updates} updates"
    for cls in (z.BattleFrames, z.EncodedBattleFrames):
        with pytest.raises(RuntimeError) as e:
            cls.from_bytes(record, 2000)
        assert str(e.value) == "from_bytes: " + message
    path = tmp_path / "lying.bin"
    path.write_bytes(record)
    ix = z.SampleIndexer()
    assert ix.get(str(path)) == [(0, header)]  # the index holds headers only
    capfd.readouterr()
    assert z.sample(z.EncodedBattleFrames(4), ix, 2, 10, 0) == 0
    assert set(capfd.readouterr().err.splitlines()) == {message}


TRAJECTORY_FILES = [
    ("one record", pack([(0, 1), (1, 1)]), 4, None),
    ("130 bytes", bytes(130), 0, "File 0 size 130 is not a multiple of 128"),
    ("127 bytes", bytes(127), 0, "File 0 size 127 is not a multiple of 128"),
    ("empty", b"", 0, "Bad trajectory read"),
    ("kind 1", pack([(0, 1)], kind=1), 0, "Only NoTeam trajectories are supported"),
    ("kind 255", pack([(0, 1)], kind=255), 0, "Only NoTeam trajectories are supported"),
    # An action index past the table, and one that fits only 16 bits.
    (
        "action past the table",
        pack([(len(z.species_move_list), 1)]),
        0,
        f"Bad trajectory: step 0 action {len(z.species_move_list)} is out of range (file 0, record 0)",
    ),
    (
        "action 65535",
        pack([(65535, 1)]),
        0,
        "Bad trajectory: step 0 action 65535 is out of range (file 0, record 0)",
    ),
    *[(k, k, 0, "Failed to open file 0") for k in UNREADABLE],
]


@pytest.mark.parametrize("name,content,result,line", TRAJECTORY_FILES, ids=[c[0] for c in TRAJECTORY_FILES])
def test_trajectory_reader(tmp_path, capfd, name, content, result, line):
    buf = z.BuildTrajectories(4)
    buf.clear()
    with place(tmp_path / "read" / "data.bin", content) as path:
        assert z.read_build_trajectories(buf, [path], 2) == result
    err = capfd.readouterr().err
    assert set(err.splitlines()) == ({line} if line else set()), err
    if result == 0:
        assert not buf.mask.any() and not buf.action.any()


@pytest.mark.parametrize("seed", range(6))
def test_trajectory_reader_on_random_bytes(tmp_path, capfd, seed):
    rng = random.Random(seed)
    # A valid score byte, so that the random steps are what gets checked.
    records = [bytes([0, rng.randrange(3)]) + bytes(rng.randrange(256) for _ in range(126)) for _ in range(3)]
    path = tmp_path / "random.bin"
    write_file(path, records)
    buf = z.BuildTrajectories(2)
    got = z.read_build_trajectories(buf, [str(path)], 2)
    err = capfd.readouterr().err.splitlines()
    if got == 0:
        assert err and all(e.startswith("Bad trajectory: step ") for e in err), err
    else:
        assert got == 2 and not err
        assert ((buf.mask >= -1) & (buf.mask < len(z.species_move_list))).all()


@pytest.mark.skipif(
    os.geteuid() == 0,
    reason="root reads a file of mode 000; the FIFO and "
    "path-under-a-file cases stand in for unreadable files",
)
def test_file_without_read_permission(tmp_path, capfd):
    path = tmp_path / "locked.bin"
    path.write_bytes(GOOD)
    path.chmod(0)
    with pytest.raises(RuntimeError, match="^read_battle_data: Failed to open file: "):
        z.read_battle_data(str(path))
    assert z.read_build_trajectories(z.BuildTrajectories(1), [str(path)], 1) == 0


# ------------------------------------------------------------------ arrays


def read_only(a):
    a.flags.writeable = False


def strided(a):
    # The same memory, column-major: every element still has a place of its
    # own, but row-major writes would land on others.
    a.strides = np.empty(a.shape, a.dtype, order="F").strides


def reshaped(a):
    a.shape = (a.size,)


def retyped(a):
    a.dtype = np.uint8


def shrunk(a):
    a.resize((a.shape[0] // 2,) + a.shape[1:], refcheck=False)


SENTINEL = 7


def holds_sentinel(a):
    # As the array's dtype stores it: a bool array holds 7 as True.
    return (a == np.array(SENTINEL).astype(a.dtype)).all()


def one_record_index(tmp_path):
    path = tmp_path / "one.bin"
    path.write_bytes(write_record(START, 1, [Update(iterations=3)]))
    ix = z.SampleIndexer()
    ix.get(str(path))
    return ix


def one_trajectory(tmp_path):
    path = tmp_path / "one.traj"
    write_file(path, [pack([(0, 1), (1, 1)])])
    return [str(path)]


ENCODED = [*ROW_ARRAYS, *(name for name, _, _ in z.origin_arrays)]
TRAJECTORY = ["action", "mask", "start", "end", "policy", "value", "score"]
OUTPUTS = ["pokemon", "active_pokemon", "sides", "value", "logit", "policy_logit", "policy"]

# The writers that fill a buffer with worker threads, and a one-record input
# that makes every row of their result the same, so a spoilt buffer can be
# compared with a fresh one.
FILLERS = {
    "sample": (
        lambda: z.EncodedBattleFrames(4),
        ENCODED,
        lambda buf, tmp: z.sample(buf, one_record_index(tmp), 2, 10**6, 0),
    ),
    "read_build_trajectories": (
        lambda: z.BuildTrajectories(4),
        TRAJECTORY,
        lambda buf, tmp: z.read_build_trajectories(buf, one_trajectory(tmp), 2),
    ),
}
FILLER_CASES = [
    (f, a, spoil)
    for f, (_, names, _) in FILLERS.items()
    for a in names
    for spoil in (read_only, strided, reshaped, retyped, shrunk)
]


@pytest.mark.filterwarnings("ignore:Setting the:DeprecationWarning")
@pytest.mark.parametrize(
    "filler,name,spoil", FILLER_CASES, ids=[f"{f}-{a}-{s.__name__}" for f, a, s in FILLER_CASES]
)
def test_fillers_with_spoilt_arrays(tmp_path, capfd, filler, name, spoil):
    make, names, fill = FILLERS[filler]

    def sentinels():
        buf = make()
        for n in names:
            getattr(buf, n)[...] = SENTINEL
        return buf

    control = sentinels()
    assert fill(control, tmp_path) == 4
    buf = sentinels()
    a = getattr(buf, name)
    spoil(a)
    got = fill(buf, tmp_path)
    err = set(capfd.readouterr().err.splitlines())
    if spoil in (reshaped, retyped) or (spoil is strided and a.flags.c_contiguous):
        # Row-major memory as before (a column of one keeps it): the same
        # bytes as an unspoilt buffer's.
        assert got == 4 and err == set()
        assert a.tobytes() == getattr(control, name).tobytes()
        return
    message = {
        read_only: "array is not writeable",
        strided: "array is not C-contiguous",
        shrunk: "array has been resized",
    }[spoil]
    assert got == 0 and err == {message}
    if spoil is not shrunk:  # a shrunk array's memory was reallocated by NumPy
        assert holds_sentinel(a), "a spoilt array was written"


# In the order clear visits them: the module's own.
ENCODED_CLEAR = ENCODED
CLEARS = {
    "EncodedBattleFrames": (lambda: z.EncodedBattleFrames(2), ENCODED_CLEAR),
    "BuildTrajectories": (lambda: z.BuildTrajectories(2), TRAJECTORY),
    "OutputBuffer": (lambda: z.OutputBuffer(2), OUTPUTS),
}
CLEAR_CASES = [
    (c, a, spoil) for c, (_, names) in CLEARS.items() for a in names for spoil in (read_only, strided, shrunk)
]


@pytest.mark.filterwarnings("ignore:Setting the:DeprecationWarning")
@pytest.mark.parametrize(
    "cls,name,spoil", CLEAR_CASES, ids=[f"{c}-{a}-{s.__name__}" for c, a, s in CLEAR_CASES]
)
def test_clear_with_spoilt_arrays(cls, name, spoil):
    make, names = CLEARS[cls]
    buf = make()
    for n in names:
        getattr(buf, n)[...] = SENTINEL
    spoil(getattr(buf, name))
    if spoil is read_only:
        with pytest.raises(ValueError, match="^array is not writeable$"):
            buf.clear()
        assert holds_sentinel(getattr(buf, name))
        before = names[: names.index(name)]
        assert all(not getattr(buf, n).any() or n == "logit" for n in before)
        assert all(holds_sentinel(getattr(buf, n)) for n in names[names.index(name) + 1 :])
        return
    # Any in-place shape, strides or size: clear reaches every element that
    # the array has now, and only those.
    buf.clear()
    for n in names:
        a = getattr(buf, n)
        if n == "logit" and cls == "OutputBuffer":
            assert np.isneginf(a[:, :, -1]).all() and not a[:, :, :-1].any()
        else:
            assert not a.any(), n


# ------------------------------------------------------------------ index entries


class Hook:
    """An offset whose conversion to an integer runs Python code."""

    def __init__(self, action):
        self.action = action

    def __index__(self):
        self.action()
        return 0


@pytest.mark.parametrize(
    "edit,error",
    [
        ("prune the indexer", None),
        ("grow the entry", None),
        ("empty the entry", None),
        ("shrink the buffer", "array has been resized"),
        ("lock the buffer", "array is not writeable"),
    ],
)
def test_index_edited_while_sample_converts_it(tmp_path, capfd, edit, error):
    """The entries are converted before any worker starts, by code that
    Python can re-enter; what the workers use is what was converted, and the
    buffer as it is once conversion is over."""
    paths = []
    for name in ("a.bin", "b.bin"):
        paths.append(tmp_path / name)
        paths[-1].write_bytes(GOOD)
    ix = z.SampleIndexer()
    entries = [ix.get(str(p)) for p in paths]
    buf = z.EncodedBattleFrames(4)
    actions = {
        "shrink the buffer": lambda: buf.pokemon.resize((1,), refcheck=False),
        "lock the buffer": lambda: setattr(buf.hp.flags, "writeable", False),
        "prune the indexer": lambda: ix.prune([]),
        "grow the entry": lambda: [e.extend([(0, 2)] * 1000) for e in entries],
        "empty the entry": lambda: [e.clear() for e in entries],
    }
    for e in entries:
        e[0] = (Hook(actions[edit]), 2)
    if error:
        assert z.sample(buf, ix, 2, 10**6, 0) == 0
        assert set(capfd.readouterr().err.splitlines()) == {error}
        assert not buf.hp.any()
        return
    assert z.sample(buf, ix, 2, 10**6, 0) == 4
    assert capfd.readouterr().err == ""
    assert (buf.k[:, :, 0] >= 1).all()


# ------------------------------------------------------------------ counts


@pytest.mark.parametrize("threads", [2**64 - 1, 10**6])
def test_absurd_thread_counts_finish(tmp_path, capfd, threads):
    """A worker per row at most: more could never claim one, and starting
    them one by one would take hours."""
    ix = one_record_index(tmp_path)
    for rows in (0, 3):
        assert z.sample(z.EncodedBattleFrames(rows), ix, threads, 10**6, 0) == rows
        assert z.read_build_trajectories(z.BuildTrajectories(rows), one_trajectory(tmp_path), threads) == rows
    assert capfd.readouterr().err == ""


# ------------------------------------------------------------------ error codes


@pytest.mark.parametrize(
    "record,code",
    [
        (GOOD[:5], "record_shorter_than_header"),
        (with_size(100), "record_size_below_smallest"),
        (with_size(len(GOOD) + 1), "record_size_beyond_bytes_given"),
        (with_counts(0x0F), "update_with_too_many_choices"),
        (GOOD[:4] + b"\x07\x00" + GOOD[6:], "frame_count_disagrees"),
    ],
)
def test_record_failures_carry_their_code(record, code):
    with pytest.raises(RuntimeError) as raised:
        z.EncodedBattleFrames.from_bytes(record, 10)
    assert raised.value.code == code
    assert str(raised.value) == "from_bytes: " + parse(record)[0]


def test_reader_and_indexer_failures_carry_their_code(tmp_path):
    missing = tmp_path / "missing.bin"
    with pytest.raises(RuntimeError) as raised:
        z.read_battle_data(str(missing))
    assert raised.value.code == "failed_to_open_file"
    cut = tmp_path / "cut.bin"
    cut.write_bytes(GOOD[:-1])
    with pytest.raises(RuntimeError) as raised:
        z.read_battle_data(str(cut))
    assert (raised.value.code, str(raised.value)) == (
        "bad_battle_buffer_read",
        "read_battle_data: bad battle buffer read",
    )
    huge = tmp_path / "huge.bin"
    with open(huge, "wb") as f:
        f.truncate(2**31)  # sparse: no bytes are written
    with pytest.raises(RuntimeError, match="too large to index") as raised:
        z.SampleIndexer().get(str(huge))
    assert raised.value.code == "file_too_large_to_index"
