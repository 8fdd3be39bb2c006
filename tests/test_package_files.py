"""gen1_training's readers and index: paths of every kind, exceptions that name
cause, file and record offset, and the salvaging reader."""

import pickle
import shutil
import subprocess
import sys
import warnings
from pathlib import Path

import pytest
from battle_files import write_battles
from records import Update, write_record
from unreadable import place

import gen1_training as g
import zodizadive

GOOD = [write_record(updates=[Update()] * 3), write_record(), write_record(updates=[Update()])]


@pytest.mark.parametrize(
    "case, error, builtin",
    [
        ("missing", g.MissingFileError, FileNotFoundError),
        ("directory", g.DirectoryError, IsADirectoryError),
        ("under a file", g.NotRegularFileError, OSError),
        ("fifo", g.NotRegularFileError, OSError),
    ],
)
@pytest.mark.parametrize("reader", [g.read_battle_data, g.salvage_battle_data, g.BattleIndex])
def test_unreadable_paths_name_cause_and_file(tmp_path, case, error, builtin, reader):
    path = tmp_path / "d" / "battles.bin"
    with place(path, case) as p:
        with pytest.raises(error) as info:
            reader(Path(p))
    assert isinstance(info.value, builtin) and isinstance(info.value, g.BattleDataError)
    assert info.value.path == str(path) and str(path) in str(info.value)


@pytest.mark.skipif(shutil.which("setpriv") is None, reason="needs setpriv to drop privileges")
def test_permission_denied_is_named(tmp_path):
    # Root reads any file unless the reader runs without the capabilities
    # that bypass file modes.
    path = tmp_path / "battles.bin"
    path.write_bytes(GOOD[0])
    path.chmod(0)
    code = (
        "import sys, gen1_training as g\n"
        "try: g.read_battle_data(sys.argv[1])\n"
        "except g.FilePermissionError as e: print(type(e).__name__, isinstance(e, PermissionError), e.path)\n"
    )
    out = subprocess.run(
        [
            "setpriv",
            "--bounding-set",
            "-dac_override,-dac_read_search",
            sys.executable,
            "-c",
            code,
            str(path),
        ],
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert out.stdout.split() == ["FilePermissionError", "True", str(path)], out.stderr


# Two good records, then what breaks the framing; the bad record begins at byte `at`.
AT = len(GOOD[0]) + len(GOOD[1])
BROKEN = [
    ("header cut", GOOD[2][:3], "ends 3 bytes into a record header"),
    ("size too small", b"\x05\x00\x00\x00\x00\x00" + bytes(400), "record size 5 is below"),
    ("record cut", GOOD[2][:-7], f"a record of {len(GOOD[2])} bytes runs past the end"),
]


@pytest.mark.parametrize("name, tail, reason", BROKEN, ids=[b[0] for b in BROKEN])
def test_bad_record_offset_and_salvage(tmp_path, name, tail, reason):
    path = tmp_path / "battles.bin"
    path.write_bytes(GOOD[0] + GOOD[1] + tail)
    with pytest.raises(g.BadRecordError) as info:
        g.read_battle_data(path)
    e = info.value
    assert isinstance(e, ValueError) and e.path == str(path) and e.offset == AT
    assert reason in e.reason and f"record at byte {AT}" in str(e)
    # The module's own reader stays all or nothing.
    with pytest.raises(RuntimeError):
        zodizadive.read_battle_data(str(path))

    with pytest.warns(g.SalvageWarning) as caught:
        records = g.salvage_battle_data(path)
    assert records == [(GOOD[0], 3), (GOOD[1], 0)]
    w = caught[0].message
    assert (w.kept, w.dropped, w.records) == (AT, len(tail), 2)
    assert f"dropped the last {len(tail)} bytes" in str(w)


def test_salvage_of_a_whole_file_is_the_reader_without_warning(tmp_path):
    path = tmp_path / "battles.bin"
    path.write_bytes(b"".join(GOOD))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert g.salvage_battle_data(path) == zodizadive.read_battle_data(str(path))
        (tmp_path / "empty.bin").write_bytes(b"")
        assert g.salvage_battle_data(tmp_path / "empty.bin") == []


def test_any_path_kind_and_sequences(tmp_path):
    a, b = tmp_path / "a.bin", tmp_path / "b.bin"
    a.write_bytes(GOOD[0])
    b.write_bytes(GOOD[1] + GOOD[2])
    both = zodizadive.read_battle_data(str(a)) + zodizadive.read_battle_data(str(b))
    assert g.read_battle_data(str(a)) == g.read_battle_data(a) == both[:1]
    assert g.read_battle_data((a, str(b))) == g.read_battle_data(p for p in [a, b]) == both
    with pytest.raises(TypeError, match="not bytes"):
        g.read_battle_data(bytes(a))
    with pytest.raises(TypeError, match="not int"):
        g.read_battle_data([a, 3])


def test_index_adds_each_file_once_pickles_and_keeps_state_on_failure(tmp_path):
    a, bad = tmp_path / "a.bin", tmp_path / "bad.bin"
    a.write_bytes(b"".join(GOOD))
    bad.write_bytes(GOOD[0] + GOOD[1][:-1])
    index = g.BattleIndex(a)
    assert index.add([a, str(a)]) == 0 and (len(index), index.paths) == (3, [str(a)])
    with pytest.raises(g.BadRecordError) as info:
        index.add(bad)
    assert info.value.offset == len(GOOD[0])
    assert (len(index), index.paths, index.indexer.size()) == (3, [str(a)], 1)
    copy = pickle.loads(pickle.dumps(index))
    assert copy.paths == index.paths and copy.indexer.get(str(a)) == index.indexer.get(str(a))


def test_index_keeps_states_through_pickling(tmp_path):
    path = write_battles(tmp_path / "b.bin", 6, 1)
    index = g.BattleIndex(path)
    index.keep_states(4, 1 << 20)
    for copy in (index, pickle.loads(pickle.dumps(index))):
        assert copy.state_bytes == 0
        g.sample(zodizadive.EncodedBattleFrames(50), copy, seed=1)
        assert 0 < copy.state_bytes <= 1 << 20
    index.keep_states(0, 0)
    assert index.state_bytes == 0 and pickle.loads(pickle.dumps(index)).state_bytes == 0
    with pytest.raises(ValueError, match="at least 0"):
        index.keep_states(-1, 0)


def test_a_failed_add_leaves_the_index_as_it_was(tmp_path):
    good = write_battles(tmp_path / "good.bin", 3, 1)
    index = g.BattleIndex()
    with pytest.raises(g.MissingFileError):
        index.add([good, tmp_path / "missing.bin"])
    assert len(index) == 0 and index.paths == [] and index.indexer.size() == 0
    assert index.add([good]) == 3 and len(index) == 3 and index.indexer.size() == 1


@pytest.mark.parametrize("ends_on_the_torn_record", [False, True])
def test_salvage_keeps_only_records_that_parse_whole(tmp_path, ends_on_the_torn_record):
    # A file cut inside a record and then appended to: the torn record's size
    # field spans the seam.
    first = Path(write_battles(tmp_path / "a.bin", 6, 1)).read_bytes()
    more = Path(write_battles(tmp_path / "b.bin", 6, 2)).read_bytes()
    records = zodizadive.read_battle_data(str(tmp_path / "a.bin"))
    offset = sum(len(r) for r, _ in records[:3])
    cut = offset + len(records[3][0]) // 2
    joined = first[:cut] + more
    if ends_on_the_torn_record:
        joined = joined[: offset + len(records[3][0])]
    path = tmp_path / "joined.bin"
    path.write_bytes(joined)
    with pytest.warns(g.SalvageWarning, match=f"the record at byte {offset} is not a whole battle") as w:
        kept = g.salvage_battle_data(path)
    assert kept == records[:3] and w[0].message.kept == offset and w[0].message.records == 3
    for data, n in kept:
        zodizadive.EncodedBattleFrames.from_bytes(data, n)
    whole = records[0][0]
    zodizadive.check_battle_record(whole)
    for bad, reason in [
        (whole[:-1], "exceeds the"),
        (whole + b"\0", "is not the"),
        (whole[:4] + b"\xff\xff" + whole[6:], "header frame count 65535"),
        (b"", "shorter than its header"),
    ]:
        with pytest.raises(ValueError, match=reason):
            zodizadive.check_battle_record(bad)
