"""Every sampled row says where it came from (file, record, turn), and that
record, read back and replayed, gives the same row: for each way of drawing."""

import numpy as np
import pytest
from battle_files import ROW_ARRAYS, write_battles

import zodizadive
from gen1_training import BattleIndex, Loader, sample, sample_frames
from gen1_training.sampling import FrameTable


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp("origin")
    # Names whose order differs from any hash order the indexer once used.
    return [write_battles(d / f"{name}.bin", 12, seed) for seed, name in enumerate(["b", "a", "c"])]


def assert_rows_come_from_their_origin(index, rows, n=None):
    n = len(rows.origin) if n is None else n
    assert n > 0
    replayed = {}
    for i in range(n):
        data, frames, turn = index.read_origin(rows.origin[i])
        key = bytes(data)
        if key not in replayed:
            replayed[key] = zodizadive.EncodedBattleFrames.from_bytes(data, frames)
        whole = replayed[key]
        for name in ROW_ARRAYS:
            assert np.array_equal(getattr(rows, name)[i], getattr(whole, name)[turn]), (i, name)


def encode_spread(frames, index):
    table = FrameTable(index)
    return table.encode(
        frames, index, np.linspace(0, len(table) - 1, frames.size).astype(np.int64), threads=2
    )


def draws(index):
    """(name, callable giving rows with origin and the rows filled) for every draw mode."""

    def native(f):
        def run():
            frames = zodizadive.EncodedBattleFrames(64)
            n = f(frames)
            return frames, n

        return run

    def loader(draw):
        def run():
            with Loader(index, 64, batches=1, seed=3, threads=2, draw=draw) as lo:
                batch = next(iter(lo))
            return batch, None

        return run

    return {
        "sample": native(lambda fr: zodizadive.sample(fr, index.indexer, 2, 10**6, 0)),
        "sample_seeded": native(lambda fr: sample(fr, index, threads=2, seed=5)),
        "sample_frames": native(lambda fr: sample_frames(fr, index, seed=5, threads=2)),
        "encode_turns": native(lambda fr: encode_spread(fr, index)),
        "loader records": loader("records"),
        "loader frames": loader("frames"),
        "loader epoch": loader("epoch"),
    }


@pytest.mark.parametrize("split", [False, True])
@pytest.mark.parametrize(
    "mode",
    [
        "sample",
        "sample_seeded",
        "sample_frames",
        "encode_turns",
        "loader records",
        "loader frames",
        "loader epoch",
    ],
)
def test_a_sampled_row_is_its_origin_replayed(files, mode, split):
    index = BattleIndex(files)
    if split:  # record numbers are places among the side's own records
        index = index.split(0.5, seed=1)[1]
    rows, n = draws(index)[mode]()
    origin = rows.origin[: n if n is not None else len(rows.origin)]
    assert origin.dtype == np.int64 and origin.shape[1] == 3
    assert set(origin[:, 0]) <= set(range(len(files)))
    assert_rows_come_from_their_origin(index, rows, n)


def test_file_numbers_are_places_in_the_published_order(files):
    ix = zodizadive.SampleIndexer()
    for p in reversed(files):
        ix.get(p)
    ix.get(files[2])  # a path indexed again keeps its place
    assert ix.paths() == list(reversed(files))
    ix.prune(files[:2])
    assert ix.paths() == [files[1], files[0]]
    frames = zodizadive.EncodedBattleFrames(200)
    zodizadive.sample_seeded(frames, ix, threads=2, max_battle_length=10**6, min_iterations=0, seed=1)
    assert set(frames.origin[:, 0]) == {0, 1}
    # The index's own paths are the indexer's.
    index = BattleIndex(files)
    assert index.paths == index.indexer.paths() == files


def test_encode_turns_numbers_files_as_its_caller(files):
    index = BattleIndex(files)
    frames = zodizadive.EncodedBattleFrames(3)
    zodizadive.encode_turns(
        frames,
        index.indexer,
        paths=[files[2], files[0]],
        file=np.array([0, 1, 0]),
        record=np.array([1, 0, 2]),
        turn=np.array([0, 2, 1]),
        threads=1,
    )
    assert frames.origin.tolist() == [[0, 1, 0], [1, 0, 2], [0, 2, 1]]


def test_rows_not_sampled(files):
    data, n = zodizadive.read_battle_data(files[0])[0]
    frames = zodizadive.EncodedBattleFrames.from_bytes(data, n + 2)
    assert frames.origin.tolist() == [[-1, -1, t] for t in range(n)] + [[0, 0, 0]] * 2
    frames.origin[:] = 7
    frames.clear()
    assert not frames.origin.any()


def test_read_origin_refuses_what_is_not_indexed(files):
    index = BattleIndex(files[:1])
    with pytest.raises(IndexError, match="file 1 is not one of the 1 indexed files"):
        index.read_origin((1, 0, 0))
    with pytest.raises(IndexError, match="file -1"):
        index.read_origin((-1, 0, 0))
    with pytest.raises(IndexError, match="record 12 is not one of the 12 indexed records"):
        index.read_origin((0, 12, 0))


def test_asking_for_a_file_not_indexed_leaves_the_draws_alone(files):
    # It used to index the file natively: drawn from, unsplit, numbered past paths.
    held = BattleIndex(files[:1]).split(0.5, seed=1)[1]
    with pytest.raises(ValueError, match="is not indexed"):
        held.records_of(files[1])
    assert held.indexer.paths() == files[:1]
