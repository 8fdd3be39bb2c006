import os
import struct

import pytest
from records import MIN_RECORD, Update, write_record

import zodizadive


def write(tmp_path, data: bytes, name="data.bin"):
    path = tmp_path / name
    path.write_bytes(data)
    return str(path)


def test_reads_records_in_file_order(tmp_path):
    first = write_record(
        bytes(range(256)) + bytes(128),
        result=1,
        updates=[Update(c1=5, c2=9), Update(empirical=([1, 2], [3]), nash=([4, 5], [6]))],
    )
    second = write_record(result=2, updates=[Update()] * 3, frame_count=7)
    records = zodizadive.read_battle_data(write(tmp_path, first + second))
    assert records == [(first, 2), (second, 7)]
    assert type(records) is list and all(type(r) is tuple for r in records)
    assert struct.unpack_from("<I", records[0][0])[0] == len(first)


def test_keyword_path_and_empty_file(tmp_path):
    assert zodizadive.read_battle_data(path=write(tmp_path, b"")) == []


def test_minimal_record(tmp_path):
    rec = write_record()
    assert len(rec) == MIN_RECORD
    assert zodizadive.read_battle_data(write(tmp_path, rec)) == [(rec, 0)]


@pytest.mark.parametrize(
    "tail, message",
    [
        (b"\x01", "read_battle_data: bad offset read"),
        (b"\x01\x02\x03", "read_battle_data: bad offset read"),
        (b"\xff\x01\x00\x00", "read_battle_data: bad frame count read"),
        (b"\xff\x01\x00\x00\x01", "read_battle_data: bad frame count read"),
        # A header promising more bytes than the file holds.
        (struct.pack("<IH", 1000, 1) + bytes(500), "read_battle_data: bad battle buffer read"),
        # Sizes that cannot hold a record: 0 would reread the same header forever.
        (struct.pack("<IH", 0, 0), "read_battle_data: record size 0 is below 391"),
        (struct.pack("<IH", 5, 0) + bytes(400), "read_battle_data: record size 5 is below 391"),
        (struct.pack("<IH", 390, 0) + bytes(400), "read_battle_data: record size 390 is below 391"),
    ],
)
def test_failures_after_a_good_record(tmp_path, tail, message):
    path = write(tmp_path, write_record(updates=[Update()]) + tail)
    with pytest.raises(RuntimeError) as e:
        zodizadive.read_battle_data(path)
    assert str(e.value) == message
    # The index scans the same headers but skips the bodies unread.
    with pytest.raises(RuntimeError) as e:
        zodizadive.SampleIndexer().get(path)
    assert str(e.value) == message


def test_unopenable_paths(tmp_path):
    for path in [str(tmp_path / "missing.bin"), str(tmp_path)]:
        with pytest.raises(RuntimeError) as e:
            zodizadive.read_battle_data(path)
        assert str(e.value) == "read_battle_data: Failed to open file: " + path
    # An embedded NUL must not open the file named by the part before it.
    write(tmp_path, write_record(), "a")
    with pytest.raises(RuntimeError, match="^read_battle_data: Failed to open file: "):
        zodizadive.read_battle_data(str(tmp_path / "a\0b"))


def test_signature():
    with pytest.raises(TypeError):
        zodizadive.read_battle_data(3)
    with pytest.raises(TypeError):
        zodizadive.read_battle_data()


PATH_KINDS = {
    "non-UTF-8 str": lambda p: str(p),
    "non-UTF-8 bytes": lambda p: os.fsencode(p),
    "pathlib": lambda p: p,
}


@pytest.mark.parametrize("kind", PATH_KINDS.values(), ids=PATH_KINDS.keys())
def test_any_file_system_path_is_taken(tmp_path, kind):
    rec = write_record(updates=[Update()])
    path = tmp_path / os.fsdecode(b"caf\xe9.bin")
    path.write_bytes(rec)
    assert zodizadive.read_battle_data(kind(path)) == [(rec, 1)]
    ix = zodizadive.SampleIndexer()
    assert ix.get(kind(path)) == [(0, 1)]
    ix.prune([str(path)])  # every spelling names the same file
    assert ix.size() == 1
    assert zodizadive.sample(zodizadive.EncodedBattleFrames(2), ix, 1, 10, 0) == 2
    ix.prune([])
    assert ix.size() == 0
    with pytest.raises(RuntimeError, match=r"^read_battle_data: Failed to open file: .*caf\\xe9\.gone$"):
        zodizadive.read_battle_data(kind(tmp_path / os.fsdecode(b"caf\xe9.gone")))
