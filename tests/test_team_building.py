"""OU action tables, trajectory tensorising and read_build_trajectories."""

import csv
import pathlib
import random
import subprocess
import sys

import numpy as np
import pytest
from build_records import (
    LIST,
    TABLE,
    assert_row,
    move,
    pack,
    random_record,
    row_of,
    species,
    tensorize,
    write_file,
)

import zodizadive

ROOT = pathlib.Path(__file__).resolve().parents[1]


def read_pools():
    with open(ROOT / "data" / "gen1" / "ou_move_pools.csv", newline="") as f:
        rows = list(csv.reader(f))[1:]
    return {int(s): [int(m) for m in moves.split()] for s, moves in rows}


# ---------------------------------------------------------------- tables


def test_tables_follow_the_pools_file():
    pools = read_pools()
    want = []
    for s in sorted(pools):
        want += [(s, 0)] + [(s, m) for m in pools[s]]
    assert LIST == want
    assert all(type(e) is tuple and all(type(x) is int for x in e) for e in LIST)
    assert len(TABLE) == 152 and all(type(r) is list and len(r) == 166 for r in TABLE)
    inverse = [[-1] * 166 for _ in range(152)]
    for i, (s, m) in enumerate(LIST):
        inverse[s][m] = i
    assert TABLE == inverse
    # Longest candidate list: five members with the largest pools and the
    # species left, more than a full team's moves.
    sizes = sorted((len(p) for p in pools.values()), reverse=True)
    assert zodizadive.build_max_actions == max(149 - 5 + sum(sizes[:5]), sum(sizes[:6]))


@pytest.mark.parametrize(
    "s, m, index",
    [
        (1, 0, 0),
        (1, 14, 1),
        (1, 164, 22),
        (2, 0, 23),
        (3, 0, 46),
        (113, 0, 2796),
        (132, 0, 3303),
        (132, 144, 3304),
        (149, 0, 3719),
        (149, 164, 3748),
        (0, 0, -1),
        (150, 0, -1),
        (151, 0, -1),
        (1, 19, -1),
        (25, 165, -1),
    ],
)
def test_table_entries(s, m, index):
    assert TABLE[s][m] == index
    if index >= 0:
        assert LIST[index] == (s, m)


# ------------------------------------------------------------ tensorising


def read_one(tmp_path, record, rows=1, threads=1):
    path = tmp_path / "one.bin"
    write_file(path, [record])
    b = zodizadive.BuildTrajectories(rows)
    assert zodizadive.read_build_trajectories(b, [str(path)], threads) == rows
    return b


def test_worked_example(tmp_path):
    b = read_one(tmp_path, pack([(0, 100), (23, 200), (1, 300)]))
    r = row_of(b, 0)
    assert (r["start"], r["end"]) == (0, 3)
    assert r["action"][:3, 0].tolist() == [0, 23, 1]
    np.testing.assert_array_equal(r["policy"][:3, 0], np.float32([100, 200, 300]) / np.float32(65535))
    assert r["mask"][0, :149].tolist() == [species(s) for s in range(1, 150)]
    assert r["mask"][1, :170].tolist() == [species(s) for s in range(2, 150)] + list(range(1, 23))
    assert r["mask"][2, :44].tolist() == list(range(1, 23)) + list(range(24, 46))
    for t, n in [(0, 149), (1, 170), (2, 44)]:
        assert (r["mask"][t, n:] == -1).all()
    assert (r["action"][3:] == -1).all() and (r["policy"][3:] == 0).all() and (r["mask"][3:] == -1).all()
    assert (r["value"], r["score"]) == (1.0, 1.0)


def pool(s):
    return [m for t, m in LIST if t == s and m]


CHANSEY = 113
# Chansey with moves 1, 3, 5, 25, then a second species: Chansey offers nothing more.
FOUR_MOVES = (
    [(species(CHANSEY), 9)]
    + [(move(CHANSEY, m), 9) for m in (1, 3, 5, 25)]
    + [(species(7), 9), (move(7, 33), 9)]
)


@pytest.mark.parametrize(
    "steps, score, value, check",
    [
        # No scored step: nothing but value and score.
        (
            [],
            2,
            65535,
            lambda r: (
                r["start"] == r["end"] == 0
                and (r["action"] == -1).all()
                and (r["mask"] == -1).all()
                and (r["policy"] == 0).all()
                and r["value"] == 1
                and r["score"] == 1
            ),
        ),
        # First step species 25: swapped to the front; species 1 where 25 stood.
        (
            [(species(25), 1), (move(25, 34), 1)],
            1,
            0,
            lambda r: (
                r["mask"][0, 0] == species(25)
                and r["mask"][0, 24] == species(1)
                and sorted(r["mask"][0, :149]) == [species(s) for s in range(1, 150)]
                and (r["mask"][0, 149:] == -1).all()
                and r["score"] == 0.5
                and r["value"] == 0
            ),
        ),
        # After a 42-move species: 148 species, then its 42 moves.
        (
            [(species(CHANSEY), 1), (species(1), 1), (move(1, 14), 1)],
            0,
            0,
            lambda r: (
                r["mask"][1, 0] == species(1)
                and len([x for x in r["mask"][1] if x >= 0]) == 190
                and r["mask"][1, 148:190].tolist() == [move(CHANSEY, m) for m in pool(CHANSEY)]
            ),
        ),
        # A member with four moves offers nothing more, whatever its pool holds.
        (
            FOUR_MOVES,
            0,
            0,
            lambda r: sorted(x for x in r["mask"][6] if x >= 0) == [move(7, m) for m in pool(7)],
        ),
        # Weight 0 between scored steps: a scored step of weight 0.
        (
            [(0, 5), (1, 0), (2, 5)],
            0,
            0,
            lambda r: (
                (r["start"], r["end"]) == (0, 3)
                and r["action"][1, 0] == 1
                and r["policy"][1, 0] == 0
                and r["mask"][1, 0] == 1
            ),
        ),
        # A weight-0 species step still belongs to the species phase.
        (
            [(0, 5), (species(2), 0), (move(2, 14), 5)],
            0,
            0,
            lambda r: r["mask"][1, 0] == species(2) and r["mask"][1, :170].tolist().count(-1) == 0,
        ),
        # Unscored steps before start are replayed; steps from end on are not.
        (
            [(species(4), 0), (move(4, 5), 0), (species(9), 7), (move(4, 10), 7), (species(12), 0)],
            0,
            0,
            lambda r: (
                (r["start"], r["end"]) == (2, 4)
                and (r["mask"][:2] == -1).all()
                and species(4) not in r["mask"][2].tolist()
                and move(4, 5) not in r["mask"][3].tolist()
                and (r["mask"][4:] == -1).all()
            ),
        ),
    ],
)
def test_tensorising_cases(tmp_path, steps, score, value, check):
    record = pack(steps, score=score, value=value)
    r = row_of(read_one(tmp_path, record), 0)
    assert check(r)
    assert_row(r, tensorize(record))


def test_lead_choice_offers_the_members(tmp_path):
    team = [1, 25, 113, 132, 143, 149]
    steps = [(species(s), 1) for s in team] + [(move(132, 144), 1), (species(143), 1)]
    r = row_of(read_one(tmp_path, pack(steps)), 0)
    assert r["end"] == 8
    assert r["mask"][7, :6].tolist() == [
        species(143),
        species(25),
        species(113),
        species(132),
        species(1),
        species(149),
    ]
    assert (r["mask"][7, 6:] == -1).all()


def test_random_records_match_the_model(tmp_path):
    rng = random.Random(7)
    records = []
    for i in range(400):
        records.append(
            random_record(rng, prefix=i % 4 == 1, holes=i % 3 == 1, junk=i % 2 == 1, cut=i % 5 == 2)
        )
    b = zodizadive.BuildTrajectories(1)
    for i, record in enumerate(records):
        path = tmp_path / "r.bin"
        write_file(path, [record])
        assert zodizadive.read_build_trajectories(b, [str(path)], 1) == 1, i
        assert_row(row_of(b, 0), tensorize(record))


# Records that break the format are refused, never written outside the row.
SIX = [(species(s), 1) for s in (113, 80, 36, 35, 31, 34)]


@pytest.mark.parametrize(
    "steps, message",
    [
        ([(3749, 1)], "Bad trajectory: step 0 action 3749 is out of range"),
        ([(65535, 0), (0, 1)], "Bad trajectory: step 0 action 65535 is out of range"),
        ([(move(1, 14), 1), (0, 1)], "Bad trajectory: step 0 action 1 is not among its candidates"),
        ([(move(1, 14), 0), (0, 1)], "Bad trajectory: step 0 action 1 is not legal here"),
        ([(0, 1), (0, 1), (1, 1)], "Bad trajectory: step 1 action 0 is not among its candidates"),
        ([(0, 1), (species(2), 1)], "Bad trajectory: step 1 action 23 is not among its candidates"),
        (
            [(0, 1), (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1)],
            "Bad trajectory: step 5 action 5 is not among its candidates",
        ),
        (
            SIX + [(species(1), 1), (0, 1), (move(1, 14), 1)],
            "Bad trajectory: step 6 action 0 has more candidates than build_max_actions",
        ),
        (
            [(species(s), 1) for s in (10, 11, 13, 14, 129, 132)] + [(species(1), 1), (0, 1), (1, 1)],
            "Bad trajectory: step 6 action 0 adds a seventh member",
        ),
        (
            [(species(s), 0) for s in (10, 11, 13, 14, 129, 132, 1)] + [(move(10, 33), 1)],
            "Bad trajectory: step 6 action 0 is not legal here",
        ),
    ],
)
def test_malformed_records_are_reported(tmp_path, capfd, steps, message):
    path = tmp_path / "bad.bin"
    write_file(path, [pack(steps)])
    check_reported(path, capfd, message)


@pytest.mark.parametrize("score", [3, 255])
def test_score_byte_above_two_is_reported(tmp_path, capfd, score):
    path = tmp_path / "bad.bin"
    write_file(path, [pack([(species(1), 1)], score=score)])
    check_reported(path, capfd, f"Bad trajectory: score byte {score} is above 2")


def check_reported(path, capfd, message):
    b = zodizadive.BuildTrajectories(2)
    b.clear()
    assert zodizadive.read_build_trajectories(b, [str(path)], 1) == 0
    assert capfd.readouterr().err == message + " (file 0, record 0)\n"
    assert (b.mask[1] == 0).all()


# ----------------------------------------------------------------- reader


def test_buffer_surface():
    b = zodizadive.BuildTrajectories(8)
    shapes = {
        "action": ((8, 31, 1), np.int64),
        "mask": ((8, 31, 339), np.int64),
        "policy": ((8, 31, 1), np.float32),
        "value": ((8, 1), np.float32),
        "score": ((8, 1), np.float32),
        "start": ((8, 1), np.int64),
        "end": ((8, 1), np.int64),
    }
    for name, (shape, dtype) in shapes.items():
        a = getattr(b, name)
        assert a.shape == shape and a.dtype == dtype and a.flags.c_contiguous and a.flags.writeable
        assert getattr(b, name) is a
        with pytest.raises(AttributeError):
            setattr(b, name, a)
    assert b.size == 8
    b.mask[3, 4, 5] = 77
    b.clear()
    assert all((getattr(b, n) == 0).all() for n in shapes)
    with pytest.raises(TypeError):
        zodizadive.BuildTrajectories(-1)
    for rows in (2**62, 2**64 - 1):
        with pytest.raises(ValueError):
            zodizadive.BuildTrajectories(rows)


def test_new_buffer_is_zero_over_reused_memory():
    # Freed arrays of the same sizes, full of ones, leave their bytes in the
    # allocator for the next buffer to pick up.
    for _ in range(20):
        junk = [
            np.full(getattr(zodizadive.BuildTrajectories(3), name).shape, -1, np.int64)
            for name in ("action", "mask", "policy", "value", "score", "start", "end")
        ]
        del junk
        b = zodizadive.BuildTrajectories(3)
        for name in ("action", "mask", "policy", "value", "score", "start", "end"):
            assert not getattr(b, name).any(), name


def test_clear_stops_at_a_read_only_array():
    b = zodizadive.BuildTrajectories(2)
    for name in ("action", "mask", "start", "end", "policy", "value", "score"):
        getattr(b, name)[...] = 5
    b.end.flags.writeable = False
    with pytest.raises(ValueError, match="array is not writeable"):
        b.clear()
    assert (b.action == 0).all() and (b.mask == 0).all() and (b.start == 0).all()
    assert (b.end == 5).all() and (b.policy == 5).all() and (b.score == 5).all()


@pytest.fixture
def good(tmp_path):
    path = tmp_path / "good.bin"
    write_file(path, [pack([(0, 1), (1, 1)])])
    return str(path)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda d: d / "missing.bin", "Failed to open file 0"),
        (lambda d: d, "Failed to open file 0"),
        (lambda d: d / "odd.bin", "File 0 size 130 is not a multiple of 128"),
        (lambda d: d / "empty.bin", "Bad trajectory read"),
        (lambda d: d / "kind.bin", "Only NoTeam trajectories are supported"),
    ],
)
def test_reader_failures(tmp_path, capfd, make, message):
    (tmp_path / "odd.bin").write_bytes(bytes(130))
    (tmp_path / "empty.bin").write_bytes(b"")
    (tmp_path / "kind.bin").write_bytes(pack([(0, 1)], kind=1))
    b = zodizadive.BuildTrajectories(4)
    assert zodizadive.read_build_trajectories(b, [str(make(tmp_path))], 3) == 0
    err = capfd.readouterr().err.splitlines()
    assert err and set(err) == {message}


def read_only(b):
    b.score.flags.writeable = False


def shrunk(b):
    b.mask.resize((1, 31, 339), refcheck=False)


@pytest.mark.parametrize(
    "spoil, message", [(read_only, "array is not writeable"), (shrunk, "array has been resized")]
)
def test_unwritable_arrays_fail_the_read(good, capfd, spoil, message):
    b = zodizadive.BuildTrajectories(4)
    spoil(b)
    assert zodizadive.read_build_trajectories(b, [good], 2) == 0
    assert set(capfd.readouterr().err.splitlines()) == {message}


@pytest.mark.parametrize(
    "paths, message",
    [
        ([], "read_build_trajectories: no paths given"),
        (["GOOD", 3], "read_build_trajectories: element 1 of paths is not a path"),
        (["GOOD", "a\0b"], "read_build_trajectories: element 1 of paths is not a path"),
    ],
)
def test_unusable_path_lists_start_no_worker(good, capfd, paths, message):
    b = zodizadive.BuildTrajectories(2)
    b.clear()
    paths = [good if p == "GOOD" else p for p in paths]
    assert zodizadive.read_build_trajectories(b, paths, 2) == 0
    assert capfd.readouterr().err == message + "\n"
    assert (b.mask == 0).all()


def test_quiet_zero_results(good, capfd):
    b = zodizadive.BuildTrajectories(2)
    b.clear()
    assert zodizadive.read_build_trajectories(b, [good], 0) == 0
    assert (b.mask == 0).all()
    assert zodizadive.read_build_trajectories(zodizadive.BuildTrajectories(0), [good], 3) == 0
    assert capfd.readouterr().err == ""


def test_argument_types(good):
    b = zodizadive.BuildTrajectories(1)
    for args in [(None, [good], 1), (b, [good])]:
        with pytest.raises(TypeError):
            zodizadive.read_build_trajectories(*args)
    # The wrong argument is named, not answered with every signature.
    for args, message in [
        ((b, (good,), 1), r"^paths must be a list of paths, not tuple"),
        ((b, str(good), 1), r"^paths must be a list of paths, not str .*\(one path is written \[path\]\)$"),
        ((b, [good], -1), r"^threads must be 0 or more, not -1$"),
        ((b, [good], 1.5), r"^threads must be an int, not float 1.5$"),
        ((b, [good], 2**64), r"^threads must be below 2\*\*64"),
    ]:
        with pytest.raises(TypeError, match=message):
            zodizadive.read_build_trajectories(*args)


def test_path_kinds(good):
    b = zodizadive.BuildTrajectories(3)
    for path in [good, good.encode(), bytearray(good.encode()), pathlib.Path(good)]:
        assert zodizadive.read_build_trajectories(b, [path], 1) == 3


def test_one_record_fills_every_row(tmp_path):
    record = pack([(species(25), 1000), (move(25, 34), 2000)], score=1, value=4000)
    b = read_one(tmp_path, record, rows=4, threads=2)
    want = tensorize(record)
    for r in range(4):
        assert_row(row_of(b, r), want)


def test_threads_fill_disjoint_rows_from_all_files(tmp_path):
    rng = random.Random(3)
    # Each record's value field is unique and tells which record a row holds.
    records = {}
    paths = []
    for f in range(3):
        chunk = []
        for _ in range(20 + 30 * f):
            record = random_record(rng)
            record = record[:2] + len(records).to_bytes(2, "little") + record[4:]
            records[len(records)] = record
            chunk.append(record)
        paths.append(str(tmp_path / f"t{f}.bin"))
        write_file(paths[-1], chunk)
    b = zodizadive.BuildTrajectories(600)
    assert zodizadive.read_build_trajectories(b, paths, 4) == 600
    seen_files = set()
    for r in range(600):
        key = round(float(b.value[r, 0]) * 65535)
        assert_row(row_of(b, r), tensorize(records[key]))
        seen_files.add(0 if key < 20 else 1 if key < 70 else 2)
    assert seen_files == {0, 1, 2}


def test_tool_writes_readable_teams(tmp_path):
    path = tmp_path / "teams.bin"
    subprocess.run(
        [sys.executable, str(ROOT / "tools" / "write_trajectories.py"), str(path), "50", "--seed", "5"],
        check=True,
    )
    data = path.read_bytes()
    assert len(data) == 50 * 128
    b = zodizadive.BuildTrajectories(1)
    for i in range(50):
        record = data[128 * i : 128 * (i + 1)]
        write_file(tmp_path / "one.bin", [record])
        assert zodizadive.read_build_trajectories(b, [str(tmp_path / "one.bin")], 1) == 1
        row = tensorize(record)
        assert_row(row_of(b, 0), row)
        assert row["end"] >= 7
