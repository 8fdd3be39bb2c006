"""Replays of realistic records written by the battle writer: every row is the
engine's own step from the row before, the choice lists are the engine's,
and both frame buffers agree with an independent decoding."""

import decode
import engine_calls as engine
import numpy as np
import pytest
from battle_files import TARGET_ARRAYS, write_battles, writer

import zodizadive


@pytest.fixture(scope="module")
def records(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("battles") / "battles.bin")
    assert writer(), "zodizadive-write-battles is not installed"
    write_battles(path, 24, 7)
    return zodizadive.read_battle_data(path)


def test_rows_follow_the_engine(records):
    for record, count in records:
        frames = zodizadive.BattleFrames.from_bytes(record, count + 2)
        assert bytes(frames.battle[0]) == record[6:390]
        assert not frames.durations[0].any() and frames.result[0, 0] == 0x50
        for i in range(count):
            b, d, r = bytes(frames.battle[i]), bytes(frames.durations[i]), int(frames.result[i, 0])
            for p in range(2):
                request = (r >> (4 + 2 * p)) & 3
                listed = engine.choices(b, p, request)
                k = int(frames.k[i, p, 0])
                assert k == len(listed), (i, p)
                assert frames.choices[i, p].tolist() == listed + [0] * (9 - len(listed))
            c1, c2 = record_choices(record)[i]
            assert c1 in engine.choices(b, 0, (r >> 4) & 3)
            assert c2 in engine.choices(b, 1, (r >> 6) & 3)
            if i + 1 < count:
                nb, nd, nr = engine.update(b, d, c1, c2)
                assert bytes(frames.battle[i + 1]) == nb, i
                assert bytes(frames.durations[i + 1]) == nd, i
                assert frames.result[i + 1, 0] == nr, i
        for name in ("battle", "durations", "result", "choices", "k", "score", "iterations"):
            assert not getattr(frames, name)[count:].any(), name


def record_choices(record):
    """The (p1, p2) choice bytes of every update, read straight from the bytes."""
    out, o = [], 391
    while o < len(record):
        m, n = (record[o] & 15) + 1, (record[o] >> 4) + 1
        out.append((record[o + 1], record[o + 2]))
        o += 11 + 4 * (m + n)
    return out


def test_score_per_result_type(records):
    seen = set()
    for record, count in records:
        kind = record[390] & 15
        seen.add(kind)
        frames = zodizadive.EncodedBattleFrames.from_bytes(record, count)
        want = {1: 1.0, 2: 0.0}.get(kind, 0.5)
        assert (frames.score[:, 0] == np.float32(want)).all()
    assert {1, 2} <= seen


def test_encoded_frames_match_the_decoder(records):
    rows = 0
    for record, count in records[:12]:
        raw = zodizadive.BattleFrames.from_bytes(record, count)
        encoded = zodizadive.EncodedBattleFrames.from_bytes(record, count)
        for name in TARGET_ARRAYS:
            assert np.array_equal(getattr(raw, name), getattr(encoded, name)), name
        for i in range(count):
            want = decode.frame(raw.battle[i], raw.durations[i], raw.choices[i], raw.k[i, :, 0])
            for name, expected in zip(("pokemon", "active", "hp", "choice_indices"), want):
                got = getattr(encoded, name)[i]
                assert np.array_equal(got, expected), (i, name, np.argwhere(got != expected)[:5])
        rows += count
    assert rows > 100
