"""The round robin: both seatings, the same table from the same seed, any
player anywhere, refusals that name what is known; and the tool's picture."""

import subprocess
import sys
from pathlib import Path

import numpy
import pytest

from gen1_training.tournament import elo, round_robin

pytestmark = pytest.mark.skip_asan(
    "the round-robin tool's Python over the stepper, which the stepper tests drive"
)

TOOL = Path(__file__).resolve().parents[1] / "tools" / "tournament.py"


def first_choice(batch, mask):
    assert mask.shape == (len(batch["pokemon"]), 9) and mask[:, 0].all()
    return numpy.zeros(len(mask), numpy.int64)


def test_round_robin_is_repeatable_and_ranks_the_players():
    players = {"random": "random", "greedy": "greedy", "first": first_choice}
    a = round_robin(players, 6, seed=3, threads=2)
    b = round_robin(players, 6, seed=3, threads=1)
    assert a.table() == b.table()
    assert (a.games + numpy.eye(3) * 12 == 12).all()
    # Every game gives out one point between its two players.
    assert numpy.allclose(a.score + a.score.T, a.games)
    assert a.names == ["random", "greedy", "first"] and "greedy" in a.table()
    assert abs(a.elo.mean()) < 1e-6 and (a.elo_low <= a.elo).all() and (a.elo <= a.elo_high).all()


def test_elo_follows_the_scores():
    score = numpy.array([[0, 75, 90], [25, 0, 70], [10, 30, 0]], float)
    games = numpy.full((3, 3), 100.0) - numpy.eye(3) * 100
    ratings, low, high = elo(score, games, seed=1, resamples=100)
    assert ratings[0] > ratings[1] > ratings[2]
    assert (low < ratings).all() and (ratings < high).all()


@pytest.mark.parametrize(
    "players, error, message",
    [
        (["random", "serch"], ValueError, "unknown player 'serch'; the built-in players are random, greedy"),
        (["random", "search:iteration=5"], ValueError, "its options are iterations=N"),
        (["random"], ValueError, "two players or more"),
        (["random", 3], TypeError, "a built-in player's spec or a policy function"),
    ],
)
def test_bad_players_are_refused(players, error, message):
    with pytest.raises(error, match=message):
        round_robin(players, 2)


def test_tool_prints_the_table_and_draws_it(tmp_path):
    out = tmp_path / "table.svg"
    done = subprocess.run(
        [sys.executable, TOOL, "random", "greedy", "first=policy=attack", "-n", "3", "--picture", out],
        capture_output=True,
        text=True,
        check=True,
    )
    assert "Elo" in done.stdout and "first" in done.stdout
    svg = out.read_text()
    assert svg.startswith("<svg") and "greedy" in svg
