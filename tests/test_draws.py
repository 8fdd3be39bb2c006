"""Draws beside the sampler's: chosen turns (encode_turns), a held-out split
by record, frame-uniform draws, epochs that cover each frame once, and
player 2's view of a batch with the encoding's side symmetry behind it."""

import pickle
import shutil
import struct

import numpy as np
import pytest
from battle_files import write_battles

import gen1_training as g
import zodizadive as z


@pytest.fixture(scope="module")
def battles(tmp_path_factory):
    return write_battles(tmp_path_factory.mktemp("draws") / "battles.bin", 40, 3, "-t", "150")


def test_encode_turns_rows_are_from_bytes_rows_and_bad_indices_raise(battles):
    index = g.BattleIndex(battles)
    records = g.read_battle_data(battles)
    picks = [(0, 0), (3, 5), (7, 0), (3, 1), (39, 2)]
    frames = z.EncodedBattleFrames(8)
    n = z.encode_turns(
        frames,
        index.indexer,
        paths=[battles],
        file=np.zeros(len(picks), np.int64),
        record=np.array([r for r, _ in picks]),
        turn=np.array([t for _, t in picks]),
        threads=3,
    )
    assert n == len(picks)
    for row, (r, t) in enumerate(picks):
        whole = z.EncodedBattleFrames.from_bytes(*records[r])
        assert frames.origin[row].tolist() == [0, r, t]
        for a in g.Batch._fields:
            if a != "origin":
                assert np.array_equal(getattr(frames, a)[row], getattr(whole, a)[t]), (row, a)
    frames_of_0 = index.records_of(battles)[0][1]
    for kwargs, message in [
        ({"file": [1]}, "file 1 is not an index into paths"),
        ({"record": [40]}, "record 40 is not among the 40 indexed records"),
        ({"turn": [frames_of_0]}, f"turn {frames_of_0} is not among the record's {frames_of_0} frames"),
        ({"turn": [-1]}, "turn -1 is not among"),
    ]:
        args = {"file": [0], "record": [0], "turn": [0]} | kwargs
        with pytest.raises(IndexError, match=message):
            z.encode_turns(frames, index.indexer, paths=[battles], threads=1, **args)
    with pytest.raises(ValueError, match="not indexed"):
        z.encode_turns(
            frames, index.indexer, paths=["elsewhere.bin"], file=[0], record=[0], turn=[0], threads=1
        )
    with pytest.raises(ValueError, match="9 turns do not fit in 8 rows"):
        z.encode_turns(
            frames, index.indexer, paths=[battles], file=[0] * 9, record=[0] * 9, turn=[0] * 9, threads=1
        )
    # An index entry that claims more frames than its record holds: caught
    # while reading, with the record named and the cause's code.
    entry = index.indexer.get(battles)
    offset, n = entry[0]
    entry[0] = (offset, n + 3)
    with pytest.raises(RuntimeError, match=f"record at byte {offset}: turn {n + 1} of row 0 is past") as e:
        z.encode_turns(frames, index.indexer, paths=[battles], file=[0], record=[0], turn=[n + 1], threads=1)
    assert e.value.code == "turn_past_record_updates" and e.value.offset == offset


def test_split_is_by_record_disjoint_and_the_same_wherever_the_file_lies(battles, tmp_path):
    index = g.BattleIndex(battles)
    kept, held = index.split(0.25, seed=5)
    everything = set(index.records_of(battles))
    a, b = set(kept.records_of(battles)), set(held.records_of(battles))
    assert a | b == everything and not a & b and 0 < len(b) < len(a)
    assert len(kept) + len(held) == len(index)
    # Another directory, another machine: the same records by place in the file.
    moved = tmp_path / "battles.bin"
    shutil.copy(battles, moved)
    assert g.BattleIndex(moved).split(0.25, seed=5)[1].records_of(moved) == held.records_of(battles)
    assert index.split(0.25, seed=6)[1].records_of(battles) != held.records_of(battles)
    assert pickle.loads(pickle.dumps(held)).records_of(battles) == held.records_of(battles)
    assert [len(s) for s in index.split(0.0)] == [40, 0] and [len(s) for s in index.split(1.0)] == [0, 40]
    with pytest.raises(ValueError, match="between 0 and 1"):
        index.split(1.5)
    # The sampler draws only from its side.
    by_offset = dict(zip(sorted(o for o, _ in everything), g.read_battle_data(battles)))
    allowed = set()
    for o, _ in b:
        f = z.EncodedBattleFrames.from_bytes(*by_offset[o])
        allowed |= {f.pokemon[t].tobytes() for t in range(f.size)}
    frames = z.EncodedBattleFrames(64)
    g.sample(frames, held, seed=1, threads=2)
    assert all(frames.pokemon[i].tobytes() in allowed for i in range(64))


def test_epoch_covers_every_frame_once_and_frames_draw_weights_by_length(battles):
    index = g.BattleIndex(battles)
    records = g.read_battle_data(battles)
    total = sum(n for _, n in records)
    loader = g.Loader(index, 100, draw="epoch", seed=4, threads=2)
    assert len(loader) == -(-total // 100)
    seen = []
    for batch in loader:
        seen.extend(
            batch.pokemon[i].tobytes() + batch.choice_indices[i].tobytes() for i in range(len(batch.score))
        )
    every = [
        f.pokemon[t].tobytes() + f.choice_indices[t].tobytes()
        for f in (z.EncodedBattleFrames.from_bytes(*r) for r in records)
        for t in range(f.size)
    ]
    assert sorted(seen) == sorted(every)
    again = [b.score.copy() for b in loader]
    assert sum(len(s) for s in again) == total  # a second pass, another order
    # Frame-uniform draws: a record's share of rows follows its length.
    table = g.FrameTable(index)
    assert len(table) == total
    frames = z.EncodedBattleFrames(4000)
    g.sample_frames(frames, index, seed=2, threads=2, table=table)
    file, record, turn = table.locate(np.random.default_rng(2).integers(0, total, 4000))
    lengths = np.array([n for _, n in records])
    assert np.all(turn < lengths[record]) and np.all(file == 0)
    share = np.bincount(record, minlength=len(records)) / 4000
    assert np.corrcoef(share, lengths)[0, 1] > 0.8
    whole = [z.EncodedBattleFrames.from_bytes(*r) for r in records]
    assert all(np.array_equal(frames.hp[i], whole[record[i]].hp[turn[i]]) for i in range(100))
    with pytest.raises(ValueError, match="min_iterations"):
        g.Loader(index, 10, draw="frames", min_iterations=5)


def swapped(record: bytes) -> bytes:
    """The record with the players' sides swapped: side bytes, last moves,
    choices, counts, policies, and values as 1 - v (the first update only)."""
    battle = bytearray(record[6:390])
    battle[0:184], battle[184:368] = battle[184:368], battle[0:184]
    battle[372:374], battle[374:376] = battle[374:376], battle[372:374]
    u = record[391:]
    counts, c1, c2, iterations, ev, nv = struct.unpack_from("<BBBIHH", u)
    m, n = (counts & 15) + 1, (counts >> 4) + 1
    pol = struct.unpack_from(f"<{2 * (m + n)}H", u, 11)
    e1, n1, e2, n2 = pol[:m], pol[m : 2 * m], pol[2 * m : 2 * m + n], pol[2 * m + n :]
    update = struct.pack("<BBBIHH", (n - 1) | ((m - 1) << 4), c2, c1, iterations, 65535 - ev, 65535 - nv)
    update += struct.pack(f"<{2 * (m + n)}H", *e2, *n2, *e1, *n1)
    body = bytes(battle) + bytes([0]) + update
    return struct.pack("<IH", 6 + len(body), 1) + body


def test_a_battle_with_sides_swapped_encodes_as_player_2s_view(battles):
    for data, n in g.read_battle_data(battles)[:20]:
        a = z.EncodedBattleFrames.from_bytes(swapped(data), 1)
        b = z.EncodedBattleFrames.from_bytes(data, n)
        view = g.loader._views(b, 1).for_player(1)
        mine = g.loader._views(a, 1)
        for name in ("pokemon", "active", "hp", "choice_indices", "k", "nash_policies", "empirical_policies"):
            assert np.array_equal(getattr(view, name), getattr(mine, name)), name
        for name in ("nash_value", "empirical_value"):
            assert np.allclose(getattr(view, name), getattr(mine, name), atol=1e-6), name
    batch = g.loader._views(b)
    assert batch.for_player(0) is batch
    assert np.array_equal(batch.for_player(1).for_player(1).pokemon, batch.pokemon)
    assert np.allclose(batch.for_player(1).score, 1 - batch.score)
    with pytest.raises(ValueError, match="player must be 0 or 1"):
        batch.for_player(2)


def test_played_places_are_the_records_choices_and_the_mask_is_the_legal_places(battles):
    for data, n in g.read_battle_data(battles)[:10]:
        raw, encoded = z.BattleFrames.from_bytes(data, n), z.EncodedBattleFrames.from_bytes(data, n)
        at = 391  # the first update
        for t in range(n):
            counts = data[at]
            for p, byte in enumerate(data[at + 1 : at + 3]):
                assert (
                    raw.choices[t, p, raw.played[t, p]] == byte and encoded.played[t, p] == raw.played[t, p]
                )
            at += 11 + 4 * ((counts & 15) + (counts >> 4) + 2)
        assert at == len(data)
        for f in (raw, encoded):
            assert np.array_equal(f.mask, np.arange(9) < f.k)
    # The sampler's rows carry both, as the row's own turn has them.
    frames = z.EncodedBattleFrames(64)
    g.sample(frames, g.BattleIndex(battles), seed=3, threads=2)
    assert np.array_equal(frames.mask, np.arange(9) < frames.k)
    assert np.all(frames.played < frames.k[:, :, 0])
    flipped = g.loader._views(frames).for_player(1)
    assert np.array_equal(flipped.played, frames.played[:, ::-1]) and np.array_equal(
        flipped.mask, frames.mask[:, ::-1]
    )
