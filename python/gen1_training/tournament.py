"""A round robin between players over seeded battles, both seatings.

A player is a built-in one by spec (``"greedy"``,
``"search:iterations=4000"``; see ``zodizadive.BuiltinPlayer``) or a Python
policy ``policy(batch, mask) -> actions`` as ``tools/evaluate.py`` takes it:
``batch`` holds the encoded rows of n battles with the policy's own side
first, ``mask`` [n, 9] its legal choices, ``actions`` [n] places in those
lists. Give players as ``{label: player}`` or a sequence (labelled by their
spec, or ``policy<i>``).

Every pairing plays the same ``battles`` battles twice, each player once as
player 1: two built-in players through the writer tool on ``threads``
threads (battle i of ``seed``), anything with a policy through live battles
in one batch. The same seed gives the same table. A draw scores half a win.

Elo ratings are fitted to all the games by maximum likelihood (the
Bradley-Terry model, 400 points a factor of 10 in the odds, the mean rating
0); their 95% intervals are the 2.5th and 97.5th percentiles over a seeded
parametric bootstrap of every pairing's score.
"""

from __future__ import annotations

import dataclasses
import math
import os
import struct
import subprocess
import tempfile
import time
from collections.abc import Callable, Mapping, Sequence

import numpy

__all__ = ["Result", "round_robin", "play_pair", "wilson", "elo"]

Z95 = 1.959963984540054
BATCH_KEYS = ("pokemon", "active", "hp", "choice_indices")


def wilson(score: float, n: int) -> tuple[float, float]:
    """The Wilson score interval at 95% of a rate of `score` successes in n."""
    if n == 0:
        return 0.0, 1.0
    p, z = score / n, Z95
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(max(p * (1 - p), 0.0) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, centre - half), min(1.0, centre + half)


def _fit_elo(score: numpy.ndarray, games: numpy.ndarray) -> numpy.ndarray:
    """Ratings maximising the Bradley-Terry likelihood of score[i, j] (i's
    points against j) in games[i, j], by minorisation-maximisation; a player
    who won or lost everything is kept finite by one half-game of prior."""
    n = len(score)
    s = score + 0.5 * (games > 0)  # the prior: half a draw in every pairing
    g = games + 1.0 * (games > 0)
    wins = s.sum(axis=1)
    gamma = numpy.ones(n)
    for _ in range(2000):
        denom = (g / (gamma[:, None] + gamma[None, :])).sum(axis=1)
        new = numpy.where(denom > 0, wins / numpy.maximum(denom, 1e-300), 1.0)
        new /= math.exp(numpy.log(new).mean())
        if numpy.abs(new - gamma).max() < 1e-10:
            gamma = new
            break
        gamma = new
    return 400.0 * numpy.log10(gamma)


def elo(score, games, seed=0, resamples=500):
    """(ratings, low, high): Elo ratings of a score matrix and their 95%
    intervals over a seeded parametric bootstrap."""
    score, games = numpy.asarray(score, float), numpy.asarray(games, float)
    ratings = _fit_elo(score, games)
    rng = numpy.random.default_rng(seed)
    rate = numpy.divide(score, games, out=numpy.full_like(score, 0.5), where=games > 0)
    upper = numpy.triu(numpy.ones_like(games, bool), 1)
    boot = numpy.empty((resamples, len(score)))
    for r in range(resamples):
        # Each game a win or a loss at the observed rate: draws are rare.
        s = numpy.where(upper, rng.binomial(games.astype(numpy.int64), rate), 0).astype(float)
        s = s + numpy.where(upper.T, (games - s.T), 0)
        boot[r] = _fit_elo(s, games)
    return ratings, numpy.percentile(boot, 2.5, axis=0), numpy.percentile(boot, 97.5, axis=0)


@dataclasses.dataclass
class Result:
    """The outcome of a round robin. ``score[i, j]``: player i's points
    (wins plus half the draws) against j in ``games[i, j]`` games."""

    names: list[str]
    score: numpy.ndarray
    games: numpy.ndarray
    elo: numpy.ndarray
    elo_low: numpy.ndarray
    elo_high: numpy.ndarray
    seed: int
    battles: int

    def rate(self, i: int, j: int) -> tuple[float, float, float]:
        """Player i's win rate against j and its 95% interval."""
        n = int(self.games[i, j])
        return (self.score[i, j] / n if n else math.nan, *wilson(self.score[i, j], n))

    def table(self) -> str:
        """The win rates (row against column) with 95% intervals, then the
        Elo ratings with theirs, as text."""
        w = max(8, *(len(n) for n in self.names))
        cell = 20
        lines = [
            f"round robin: {self.battles} battles a pairing in each seating, seed {self.seed}",
            "win rate of the row against the column [95% interval]",
            " " * w + "".join(f"{n[:cell]:>{cell}}" for n in self.names),
        ]
        for i, a in enumerate(self.names):
            row = f"{a:<{w}}"
            for j in range(len(self.names)):
                if i == j:
                    row += f"{'-':>{cell}}"
                else:
                    r, lo, hi = self.rate(i, j)
                    row += f"{f'{r:.3f} [{lo:.2f},{hi:.2f}]':>{cell}}"
            lines.append(row)
        lines.append("Elo (mean 0) [95% interval]")
        for k in numpy.argsort(-self.elo):
            lines.append(
                f"  {self.names[k]:<{w}} {self.elo[k]:7.0f} [{self.elo_low[k]:.0f}, {self.elo_high[k]:.0f}]"
            )
        return "\n".join(lines)


def _writer_results(p1: str, p2: str, battles: int, seed: int, threads: int) -> list[int]:
    from .shards import writer_tool

    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "battles.bin")
        cmd = [writer_tool(), "-q", "-o", out, "-n", str(battles), "-s", str(seed), "--threads", str(threads)]
        done = subprocess.run([*cmd, "--p1", p1, "--p2", p2], capture_output=True, text=True)
        if done.returncode != 0:
            raise ValueError(f"the writer tool refused {p1} against {p2}: {done.stderr.strip()}")
        data = open(out, "rb").read()
    results, o = [], 0
    while o < len(data):
        (size,) = struct.unpack_from("<I", data, o)
        results.append(data[o + 390] & 15)
        o += size
    return results


def _live_results(players, battles: int, seed: int) -> list[int]:
    """Result kinds of `battles` live battles between two players, each a
    spec or a policy; battle i is LiveBattle.random(seed * battles + i)."""
    import zodizadive

    def chooser(p, side):
        if isinstance(p, str):
            b = zodizadive.BuiltinPlayer(p, seed * 2 + side)
            return lambda live, k: numpy.array([b.choose(x, side) for x in live], numpy.int64)

        def choose(live, k):
            rows = [x.encode() for x in live]
            order = [side, 1 - side]  # its own side first
            batch = {key: numpy.stack([r[key][order] for r in rows]) for key in BATCH_KEYS}
            mask = numpy.zeros((len(live), 9), bool)
            for n, c in enumerate(k):
                mask[n, :c] = True
            return numpy.asarray(p(batch, mask), numpy.int64).reshape(len(live))

        return choose

    choose = [chooser(players[0], 0), chooser(players[1], 1)]
    live = [zodizadive.LiveBattle.random(seed * battles + i) for i in range(battles)]
    while True:
        running = [x for x in live if not x.finished]
        if not running:
            break
        picks = []
        for side in (0, 1):
            k = [len(x.choices(side)) for x in running]
            a = choose[side](running, k)
            if ((a < 0) | (a >= numpy.array(k))).any():
                raise ValueError(f"player {side + 1} chose outside its legal choices")
            picks.append(a)
        for x, a, b in zip(running, *picks):
            x.update(x.choices(0)[a], x.choices(1)[b])
    return [x.result & 15 for x in live]


def play_pair(a, b, battles: int, seed: int = 0, threads: int = 0) -> tuple[float, float, int]:
    """(a's points, b's points, games) over `battles` battles with a as
    player 1 and the same battles with b as player 1."""
    threads = threads or len(os.sched_getaffinity(0))
    points = [0.0, 0.0]
    for first, second, flip in ((a, b, False), (b, a, True)):
        if isinstance(first, str) and isinstance(second, str):
            results = _writer_results(first, second, battles, seed, threads)
        else:
            results = _live_results((first, second), battles, seed)
        for r in results:
            s1 = 1.0 if r == 1 else 0.0 if r == 2 else 0.5
            points[flip] += s1
            points[not flip] += 1.0 - s1
    return points[0], points[1], 2 * battles


def _named(players) -> tuple[list[str], list]:
    if isinstance(players, Mapping):
        return list(players), list(players.values())
    names = [p if isinstance(p, str) else f"policy{i}" for i, p in enumerate(players)]
    return names, list(players)


def round_robin(
    players: Mapping[str, str | Callable] | Sequence[str | Callable],
    battles: int = 100,
    *,
    seed: int = 0,
    threads: int = 0,
    progress: Callable[[int, int, float], None] | None = None,
) -> Result:
    """Every pair of `players` over `battles` seeded battles in each seating.
    ``progress(done, total, seconds_left)`` is called after each pairing;
    an unknown built-in player is refused before any battle."""
    import zodizadive

    names, entries = _named(players)
    if len(entries) < 2:
        raise ValueError(f"a round robin needs two players or more, not {len(entries)}")
    if len(set(names)) != len(names):
        raise ValueError(f"players need distinct names: {names}")
    if battles < 1:
        raise ValueError(f"battles must be at least 1, not {battles}")
    for e in entries:
        if isinstance(e, str):
            zodizadive.BuiltinPlayer(e)  # ValueError naming the known players or options
        elif not callable(e):
            raise TypeError(f"a player is a built-in player's spec or a policy function, not {e!r}")
    n = len(entries)
    score, games = numpy.zeros((n, n)), numpy.zeros((n, n))
    pairs = [(i, j) for i in range(n) for j in range(i + 1, n)]
    start = time.perf_counter()
    for done, (i, j) in enumerate(pairs, 1):
        # Each pairing its own battles, fixed by the seed and the pair.
        pair_seed = seed * 1_000_003 + i * 1009 + j
        si, sj, g = play_pair(entries[i], entries[j], battles, pair_seed, threads)
        score[i, j], score[j, i] = si, sj
        games[i, j] = games[j, i] = g
        if progress:
            spent = time.perf_counter() - start
            progress(done, len(pairs), spent / done * (len(pairs) - done))
    ratings, low, high = elo(score, games, seed)
    return Result(names, score, games, ratings, low, high, seed, battles)
