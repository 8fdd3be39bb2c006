import os
import re
import struct

import numpy as np
import pytest
from battle_files import frames_of, row_key, write_battles
from records import Update, write_record

import zodizadive


@pytest.fixture(scope="module")
def battles(tmp_path_factory):
    """A file of real battles, every frame of it keyed by its bytes."""
    path = write_battles(tmp_path_factory.mktemp("sample") / "battles.bin", 40, 7)
    records = frames_of(path)
    frames = {}
    for r, (_data, n, f) in enumerate(records):
        for t in range(n):
            frames.setdefault(row_key(f, t), []).append((r, t))
    return path, records, frames


def indexer(*paths):
    ix = zodizadive.SampleIndexer()
    for p in paths:
        ix.get(str(p))
    return ix


def origins(buf, frames, rows=None):
    """The (record, turn) candidates of each sampled row; fails on a row that is no real frame."""
    out = []
    for i in range(buf.size if rows is None else rows):
        found = frames.get(row_key(buf, i))
        assert found, f"row {i} is not a frame of any record"
        out.append(found)
    return out


@pytest.mark.parametrize("threads", [1, 4])
def test_rows_are_real_frames(battles, threads):
    path, records, frames = battles
    buf = zodizadive.EncodedBattleFrames(300)
    assert zodizadive.sample(buf, indexer(path), threads, 10**6, 0) == 300
    origins(buf, frames)
    assert (buf.k[:, :, 0] >= 1).all()


def test_reused_buffer_rows_are_real_frames(battles):
    # A buffer refilled without clear(), first with ones everywhere and then
    # with earlier frames: whatever a row held, sample leaves the frame alone.
    path, records, frames = battles
    buf = zodizadive.EncodedBattleFrames(200)
    for name in ("pokemon", "active", "hp", "choice_indices", "k", "empirical_policies"):
        getattr(buf, name)[...] = 1
    ix = indexer(path)
    for _ in range(3):
        assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 200
        origins(buf, frames)


@pytest.mark.parametrize(
    "edit",
    [
        lambda entry: entry[::-1],  # no record is followed by the next one in the file
        lambda entry: entry[::2],  # each followed by the one after the next
        lambda entry: entry[-1:] + entry[:3] * 2,  # the file's last record first, others twice
    ],
    ids=["reversed", "every other", "last first, repeats"],
)
def test_entries_out_of_file_order(battles, edit):
    # The sampler guesses how much of a record to read from the entry after
    # it; an edited list makes the guess wrong (short, long or negative),
    # and every row must still be a real frame. Some records are longer
    # than a first read, so the short guesses are completed.
    path, records, frames = battles
    assert max(len(data) for data, _, _ in records) > 8192
    ix = zodizadive.SampleIndexer()
    entry = ix.get(str(path))
    entry[:] = edit(list(entry))
    buf = zodizadive.EncodedBattleFrames(300)
    assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 300
    origins(buf, frames)


def test_entries_edited_between_calls_are_seen(battles, capfd):
    # The sampler reuses what it made of an entry while the entry holds the
    # same elements; every kind of edit between calls must still be seen.
    path, _, frames = battles
    ix = indexer(path)
    entry = ix.get(str(path))
    good = list(entry)
    buf = zodizadive.EncodedBattleFrames(40)

    def replace_each():
        entry[:] = [(10**6, n) for _, n in good]

    def truncate():
        del entry[1:]
        entry[0] = (10**6, good[0][1])

    def mutate_lists():
        entry[:] = [[o, n] for o, n in good]
        assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 40
        for element in entry:
            element[0] = 10**6

    for edit in (replace_each, truncate, mutate_lists):
        entry[:] = good
        assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 40
        edit()
        assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 0, edit.__name__
        assert "bad offset read" in capfd.readouterr().err
    entry[:] = good
    assert zodizadive.sample(buf, ix, 2, 10**6, 0) == 40
    origins(buf, frames)


def test_filters_with_their_edges(battles):
    path, records, frames = battles
    lengths = sorted(n for _, n, _ in records)
    max_len = lengths[len(lengths) // 2]  # some records are exactly this long
    iterations = np.concatenate([f.iterations[:n, 0] for _, n, f in records])
    min_iter = int(np.median(iterations))
    buf = zodizadive.EncodedBattleFrames(400)
    assert zodizadive.sample(buf, indexer(path), 3, max_len, min_iter) == 400
    at_edge = False
    for found in origins(buf, frames):
        ok = [
            (r, t)
            for r, t in found
            if records[r][1] <= max_len and records[r][2].iterations[t, 0] >= min_iter
        ]
        assert ok, "a sampled frame breaks a filter"
        at_edge |= any(records[r][1] == max_len or records[r][2].iterations[t, 0] == min_iter for r, t in ok)
    assert at_edge, "records and turns at the edges were never sampled"


@pytest.mark.parametrize("result, score", [(1, 1.0), (2, 0.0), (3, 0.5), (0, 0.5), (0x0C, 0.5)])
def test_turn_zero_state_and_score(tmp_path, result, score):
    rec = write_record(bytes(384), result, [Update(iterations=5), Update(iterations=0)])
    (tmp_path / "r.bin").write_bytes(rec)
    buf = zodizadive.EncodedBattleFrames(4)
    assert zodizadive.sample(buf, indexer(tmp_path / "r.bin"), 2, 2, 1) == 4
    whole = zodizadive.EncodedBattleFrames.from_bytes(rec, 2)
    assert all(row_key(buf, i) == row_key(whole, 0) for i in range(4))
    assert (buf.score == score).all()


def test_nothing_to_do(battles, capfd):
    path, _, _ = battles
    buf = zodizadive.EncodedBattleFrames(3)
    assert zodizadive.sample(buf, indexer(path), 0, 10**6, 0) == 0
    assert zodizadive.sample(zodizadive.EncodedBattleFrames(0), indexer(path), 3, 10**6, 0) == 0
    assert not buf.k.any()
    assert capfd.readouterr().err == ""
    # No records at all: nothing to draw from.
    assert zodizadive.sample(buf, zodizadive.SampleIndexer(), 2, 10**6, 0) == 0
    assert "no records to sample from" in capfd.readouterr().err


@pytest.mark.parametrize("max_len, min_iter", [(0, 0), (10**6, 2**40)])
def test_no_record_passes_the_filters(battles, capfd, max_len, min_iter):
    path, _, _ = battles
    buf = zodizadive.EncodedBattleFrames(2)
    assert zodizadive.sample(buf, indexer(path), 2, max_len, min_iter) == 0
    assert "no record passes the filters" in capfd.readouterr().err


@pytest.mark.parametrize(
    "name, build, message",
    [
        ("deleted", lambda p, ix: os.remove(p), "unable to open file"),
        ("offset past end", lambda p, ix: ix.get(str(p)).__setitem__(0, (10**6, 1)), "bad offset read"),
        ("negative offset", lambda p, ix: ix.get(str(p)).__setitem__(0, (-5, 1)), "bad offset read"),
        (
            "offset inside header",
            lambda p, ix: ix.get(str(p)).__setitem__(0, (os.path.getsize(p) - 5, 1)),
            "bad frame count read",
        ),
    ],
)
def test_worker_errors(tmp_path, capfd, name, build, message):
    path = tmp_path / "one.bin"
    path.write_bytes(write_record(updates=[Update()]))
    ix = indexer(path)
    build(str(path), ix)
    buf = zodizadive.EncodedBattleFrames(4)
    assert zodizadive.sample(buf, ix, 3, 10**6, 0) == 0
    assert message + "\n" in capfd.readouterr().err


@pytest.mark.parametrize(
    "size, message",
    [
        (383, "bad offset length"),
        (5439797, "record size 5439797 is above the limit of 5439796 bytes"),
        (388, "record size 388 is below 391"),  # passes the size bounds, still no record
        (2000, "bad battle buffer read"),
    ],
)
def test_bad_record_sizes(tmp_path, capfd, size, message):
    # Indexed while well formed, then rewritten: read_battle_data refuses such sizes itself.
    path = write_record_file(tmp_path)
    ix = indexer(path)
    rec = bytearray(write_record(updates=[Update()] * 2))
    struct.pack_into("<I", rec, 0, size)
    path.write_bytes(bytes(rec) + bytes(max(0, min(size, 1000) - len(rec))))
    assert zodizadive.sample(zodizadive.EncodedBattleFrames(2), ix, 2, 10**6, 0) == 0
    assert message + "\n" in capfd.readouterr().err


def write_record_file(tmp_path):
    path = tmp_path / "ok.bin"
    path.write_bytes(write_record(updates=[Update()]))
    return path


def test_malformed_entries_raise_before_any_thread(tmp_path, capfd):
    path = write_record_file(tmp_path)
    for bad in ["x", (1.5, 1), (0,), (0, 2**31), 7]:
        ix = indexer(path)
        ix.get(str(path))[0] = bad
        buf = zodizadive.EncodedBattleFrames(2)
        with pytest.raises((RuntimeError, TypeError)):
            zodizadive.sample(buf, ix, 2, 10**6, 0)
        assert not buf.k.any()
    assert capfd.readouterr().err == ""


@pytest.mark.parametrize(
    "spoil, message",
    [
        (lambda a: setattr(a.flags, "writeable", False), "array is not writeable"),
        # Shrunk in place: writing the old row layout would land outside it.
        (lambda a: a.resize((1,), refcheck=False), "array has been resized"),
    ],
)
def test_spoilt_buffer_is_reported(tmp_path, capfd, spoil, message):
    buf = zodizadive.EncodedBattleFrames(2)
    spoil(buf.pokemon)
    assert zodizadive.sample(buf, indexer(write_record_file(tmp_path)), 2, 10**6, 0) == 0
    assert message + "\n" in capfd.readouterr().err


def test_signature(battles):
    buf, ix = zodizadive.EncodedBattleFrames(1), zodizadive.SampleIndexer()
    assert (
        zodizadive.sample(encoded_frames=buf, indexer=ix, threads=0, max_battle_length=1, min_iterations=0)
        == 0
    )
    for bad in [(buf, ix, -1, 1, 0), (buf, ix, 1, 1), (ix, buf, 1, 1, 0)]:
        with pytest.raises(TypeError):
            zodizadive.sample(*bad)


@pytest.mark.parametrize(
    "name, value, message",
    [
        ("threads", -1, "threads must be 0 or more, not -1"),
        ("max_battle_length", "10", "max_battle_length must be an int, not str '10'"),
        ("min_iterations", 2.0, "min_iterations must be an int, not float 2.0"),
    ],
)
def test_wrong_count_is_named(name, value, message):
    args = dict(
        encoded_frames=zodizadive.EncodedBattleFrames(1),
        indexer=zodizadive.SampleIndexer(),
        threads=1,
        max_battle_length=1,
        min_iterations=0,
    )
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        zodizadive.sample(**{**args, name: value})
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        zodizadive.sample_seeded(**{**args, name: value}, seed=1)
