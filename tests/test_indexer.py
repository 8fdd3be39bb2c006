import os

import pytest
from records import Update, write_record

import zodizadive


def record_of_size(size, frames):
    """A record padded with 19-byte updates to exactly `size` bytes."""
    assert (size - 391) % 19 == 0
    return write_record(updates=[Update()] * ((size - 391) // 19), frame_count=frames)


def test_offsets_and_frame_counts(tmp_path):
    path = tmp_path / "a.bin"
    path.write_bytes(
        record_of_size(391 + 19 * 32, 3) + record_of_size(391 + 19 * 43, 40) + record_of_size(391, 0)
    )
    ix = zodizadive.SampleIndexer()
    entry = ix.get(str(path))
    assert entry == [(0, 3), (999, 40), (999 + 1208, 0)]
    # The same list object on every call, without rereading the file.
    path.unlink()
    assert ix.get(str(path)) is entry
    assert ix.size() == 1


def test_empty_file_and_failed_get(tmp_path):
    ix = zodizadive.SampleIndexer()
    empty = tmp_path / "empty.bin"
    empty.write_bytes(b"")
    assert ix.get(str(empty)) == []
    missing = str(tmp_path / "later.bin")
    with pytest.raises(RuntimeError, match="^read_battle_data: Failed to open file: "):
        ix.get(missing)
    assert ix.size() == 1
    with open(missing, "wb") as f:
        f.write(write_record())
    assert ix.get(missing) == [(0, 0)]
    assert ix.size() == 2


def test_refuses_files_too_large_for_32_bit_offsets(tmp_path):
    path = tmp_path / "huge.bin"
    with open(path, "wb") as f:
        f.truncate(1 << 31)  # sparse: nothing is written
    ix = zodizadive.SampleIndexer()
    with pytest.raises(RuntimeError, match="^SampleIndexer.get: file of 2147483648 bytes is too large"):
        ix.get(str(path))
    assert ix.size() == 0


@pytest.mark.parametrize(
    "keep, left",
    [
        ([], set()),
        (["never-indexed"], set()),
        (("a", "b", "a"), {"a", "b"}),
        (["b", "c"], {"b"}),
    ],
)
def test_prune(tmp_path, keep, left):
    os.chdir(tmp_path)
    ix = zodizadive.SampleIndexer()
    for name in "ab":
        with open(name, "wb") as f:
            f.write(write_record())
        ix.get(name)
    held = ix.get("a")
    ix.prune(list(keep) if isinstance(keep, list) else keep)
    assert ix.size() == len(left)
    assert held == [(0, 0)]  # a pruned list Python holds stays alive
    for name in left:
        assert ix.get(name) == [(0, 0)]


def test_surface():
    ix = zodizadive.SampleIndexer()
    with pytest.raises(TypeError):
        ix.prune("a")  # a single str is not a list of paths
    with pytest.raises(TypeError):
        ix.get(path="a")
    with pytest.raises(AttributeError):
        ix.extra = 1
    assert callable(ix.size)
