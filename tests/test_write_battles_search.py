"""zodizadive-write-battles with search players: records that hold the
search's statistics, replay through the engine and the module, come out the
same on any number of threads, and win."""

import subprocess

import numpy as np
import pytest
from test_write_battles import WRITER, engine, records, replay, updates, write  # noqa: F401

import zodizadive

pytestmark = pytest.mark.skip_asan("drives the writer tool, a process this run does not sanitize")


@pytest.mark.parametrize(
    "args",
    [
        ["-p", "search"],
        ["-p", "search", "--selector", "rm", "--leaf", "rollout", "--play-policy", "empirical"],
        ["--p1", "greedy", "--p2", "search", "--temperature", "0"],
    ],
)
def test_search_records(tmp_path, engine, args):  # noqa: F811
    data = write(tmp_path, "-n", 4, "-s", 5, "-t", 60, "--iterations", 150, *args)
    path = str(tmp_path / "out.bin")
    recs = list(records(data))
    assert zodizadive.read_battle_data(path) == recs
    forced = 0
    for rec, frames in recs:
        # Counts equal the engine's lists, policies sum to 65535, choices legal.
        assert replay(engine, rec, 150, 60) == frames
        for u in updates(rec):
            assert u["iterations"] == 150
            for p, k in zip(u["policies"], (u["m"], u["m"], u["n"], u["n"])):
                assert len(p) == k
                forced += k == 1
                assert k > 1 or p == (65535,)
            # Nash value and empirical value stay near each other.
            assert abs(u["values"][0] - u["values"][1]) < 65535 * 0.25
        replayed = zodizadive.EncodedBattleFrames.from_bytes(rec, frames)
        assert replayed.iterations[:frames].ravel().tolist() == [150] * frames
        sums = replayed.nash_policies[:frames].sum(axis=2)
        assert np.allclose(sums, 1.0, atol=1e-3)
    assert forced > 0  # the cases include turns with a single choice


def test_search_records_differ_from_random(tmp_path):
    """A search player's statistics are its own: not the invented ones, and
    a different iteration count gives different records."""
    base = ["-n", "2", "-s", "1", "-t", "20"]
    a = write(tmp_path, *base, "-p", "search", "--iterations", "100", name="a.bin")
    b = write(tmp_path, *base, "-p", "search", "--iterations", "101", name="b.bin")
    c = write(tmp_path, *base, name="c.bin")
    d = write(tmp_path, *base, "-p", "search:prior=none", "--iterations", "100", name="d.bin")
    assert len({a, b, c, d}) == 4


def test_threads_do_not_change_the_output(tmp_path):
    base = ["-n", "10", "-s", "9", "-t", "40", "--iterations", "100", "-p", "search", "--p2", "random"]
    one = write(tmp_path, *base, "--threads", "1", name="one.bin")
    assert write(tmp_path, *base, "--threads", "4", name="four.bin") == one
    # A prefix of a larger run, on yet another thread count.
    more = write(tmp_path, *base[2:], "-n", "13", "--threads", "3", name="more.bin")
    assert more.startswith(one) and len(more) > len(one)
    # A shard from --start on threads is the same battles' tail.
    tail = write(tmp_path, *base[2:], "-n", "3", "--start", "10", "--threads", "2", name="tail.bin")
    assert more == one + tail
    # The random players' records too.
    assert write(tmp_path, "-n", "30", "--threads", "5", name="r5.bin") == write(
        tmp_path, "-n", "30", name="r1.bin"
    )


def wins(data, player):
    """Battles won by player (0 or 1) and battles played."""
    results = [rec[390] & 15 for rec, _ in records(data)]
    return sum(r == (1 if player == 0 else 2) for r in results), len(results)


@pytest.mark.parametrize("opponent, at_least", [("random", 72), ("greedy", 48)])
def test_search_wins(tmp_path, opponent, at_least):
    """80 seeded battles at 1,000 iterations, search on each side for half of
    them (it won 79 and 56 when this was written); the benchmark measures
    the rates with their intervals."""
    won = 0
    for side, (p1, p2) in enumerate([("search", opponent), (opponent, "search")]):
        data = write(
            tmp_path, "-n", 40, "-s", 17 + side, "--p1", p1, "--p2", p2, "--threads", 2, name=f"{side}.bin"
        )
        w, n = wins(data, side)
        assert n == 40
        won += w
    assert won >= at_least, f"search won {won}/80 against {opponent}"


def test_progress_counts_battles(tmp_path):
    proc = subprocess.run(
        [
            str(WRITER),
            "-n",
            "6",
            "-p",
            "search",
            "--iterations",
            "50",
            "-t",
            "10",
            "--threads",
            "2",
            "--progress",
            "-o",
            str(tmp_path / "p.bin"),
        ],
        capture_output=True,
        text=True,
    )
    assert proc.returncode == 0, proc.stderr
    assert "6/6" in proc.stderr and "6 battles" in proc.stderr


def test_leaf_flag_takes_every_leaf_the_registry_knows(tmp_path):
    def check(*args):
        return subprocess.run([str(WRITER), "--check-options", *args], capture_output=True, text=True)

    for leaf in ["hp", "rollout", "greedy"]:
        assert check("-p", "search", "--leaf", leaf).returncode == 0, leaf
    # Checked even when no side searches, with the registry's refusal.
    assert check("--leaf", "greedy").returncode == 0
    refused = check("--leaf", "deep")
    assert refused.returncode != 0
    assert "--leaf: player 'search' option leaf='deep': expected hp or rollout or greedy or network" in (
        refused.stderr
    )
    needs = check("-p", "search", "--leaf", "network")
    assert needs.returncode != 0 and "needs option network=PATH" in needs.stderr
    # And the leaf reaches the search.
    base = ["-n", "1", "-s", "3", "-t", "6", "--iterations", "60", "-p", "search"]
    assert write(tmp_path, *base, "--leaf", "greedy", name="g.bin") != write(tmp_path, *base, name="h.bin")
