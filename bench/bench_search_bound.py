"""What bounds any player's score against greedy in random-team battles.

Nothing plays better against a fixed opponent than a best response to it.
`oracle-greedy` is a search that knows its opponent is greedy (a
measurement player, not a fair one): what it scores is a ceiling for every
player against greedy, reached from below, closer as its iterations grow.
With foresight=yes it also knows every roll the battle will make: each
battle it wins can be won with those teams and rolls, so the share it loses
bounds from above the share that team luck alone decides.

Every player meets greedy in both seatings of the same seeded battles
(player 1 in one run on the seed's rolls, player 2 in the other on the same
teams with other rolls, the writer's --chance-seed), so each battle index
is a pair: won twice, lost twice, or split, and in a split pair the same
team won both. Greedy against greedy plays the same two runs: the same team
wins both in half of the pairs when teams do not matter and in all when
they decide (it estimates 2 x share - 1 = mean (2q - 1)^2, q a team's chance
to win between equal players).

The baseline is the default search at the same iterations, measured in the
same run; the win rates' 95% intervals are over pairs (a pair's two battles
share their teams), the shares' Wilson intervals over pairs as well.

    .venv/bin/python bench/bench_search_bound.py               # a few minutes on 4 cores
    .venv/bin/python bench/bench_search_bound.py --pairs 400 --long-pairs 350 --long-foresight  # about 3%
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

from timing import cores, machine  # first: BLAS to one thread

from gen1_training.tournament import Z95, wilson

WRITER = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")


def results(path):
    """Each record's result type: 1 player 1 won, 2 player 2 won, else a draw."""
    data, o, out = open(path, "rb").read(), 0, []
    while o < len(data):
        size, _ = struct.unpack_from("<IH", data, o)
        out.append(data[o + 390] & 15)
        o += size
    return out


def mean_interval(xs):
    n = len(xs)
    m = sum(xs) / n
    sd = math.sqrt(sum((x - m) ** 2 for x in xs) / (n - 1)) if n > 1 else 0.0
    return m, max(0.0, m - Z95 * sd / math.sqrt(n)), min(1.0, m + Z95 * sd / math.sqrt(n))


class Pairs:
    """Results of n pairs: first[i] the battle where the measured player sat
    as player 1, second[i] the other seating, played on the same teams with
    other rolls."""

    def __init__(self, first, second):
        self.first, self.second = first, second
        self.n = len(first)
        score, won2, lost2, same = [], 0, 0, 0
        for a, b in zip(first, second):
            sa = 1.0 if a == 1 else 0.0 if a == 2 else 0.5
            sb = 1.0 if b == 2 else 0.0 if b == 1 else 0.5
            score.append((sa + sb) / 2)
            won2 += sa + sb == 2
            lost2 += sa + sb == 0
            # Teams keep their seats: player 1 both times, or player 2.
            same += a == b and a in (1, 2)
        self.points = score
        self.score = mean_interval(score)
        self.won_both, self.lost_both = won2 / self.n, lost2 / self.n
        self.same_team = same / self.n
        self.same_team_interval = wilson(same, self.n)

    def prefix(self, n):
        return Pairs(self.first[:n], self.second[:n])


def play(tmp, player, pairs, seed, threads):
    """`player` against greedy in both seatings of battles 0..pairs-1, the
    second seating on other rolls (so that greedy against itself is no
    replay of the first)."""
    out = os.path.join(tmp, "b.bin")
    got = []
    for p1, p2, chance in ((player, "greedy", 0), ("greedy", player, 1)):
        command = [WRITER, "-q", "-o", out, "-n", str(pairs), "-s", str(seed), "--threads", str(threads)]
        subprocess.run(command + ["--p1", p1, "--p2", p2, "--chance-seed", str(chance)], check=True)
        got.append(results(out))
    return Pairs(*got)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--pairs", type=int, default=200, help="pairs of battles at --iterations (default 200)")
    ap.add_argument(
        "--iterations", type=int, default=1000, help="the baseline's and the oracles' (default 1000)"
    )
    ap.add_argument(
        "--long-iterations",
        type=int,
        nargs="*",
        default=[10000],
        help="more iteration counts for the oracle, on the first --long-pairs pairs (default 10000)",
    )
    ap.add_argument(
        "--long-pairs", type=int, default=100, help="pairs at each --long-iterations (default 100)"
    )
    ap.add_argument("--long-foresight", action="store_true", help="the foresight oracle at those counts too")
    ap.add_argument("--seed", type=int, default=100)
    ap.add_argument(
        "--threads", type=int, default=cores(), help="writer threads (default: the cores allowed)"
    )
    args = ap.parse_args()
    if args.pairs < 2 or args.long_pairs < 2:
        ap.error("--pairs and --long-pairs need at least 2 pairs for an interval")
    long_pairs = min(args.long_pairs, args.pairs)
    print(machine())
    print(
        f"{args.threads} writer threads, seed {args.seed}: every battle a pair of seatings against greedy, "
        "the second on the same teams with other rolls"
    )

    n = args.iterations
    runs = [
        ("baseline", f"search:iterations={n}", args.pairs),
        ("oracle", f"oracle-greedy:iterations={n}", args.pairs),
        ("foresight", f"oracle-greedy:iterations={n},foresight=yes", args.pairs),
    ]
    for m in args.long_iterations:
        runs.append((f"oracle-{m}", f"oracle-greedy:iterations={m}", long_pairs))
        if args.long_foresight:
            runs.append((f"foresight-{m}", f"oracle-greedy:iterations={m},foresight=yes", long_pairs))
    runs.append(("greedy", "greedy", args.pairs))

    measured = {}
    start = time.perf_counter()
    with tempfile.TemporaryDirectory() as tmp:
        for i, (key, player, pairs) in enumerate(runs):
            t = time.perf_counter()
            r = measured[key] = play(tmp, player, pairs, args.seed, args.threads)
            score, lo, hi = r.score
            base = measured["baseline"].prefix(pairs).score[0]
            ratio = "" if key in ("baseline", "greedy") else f"  {score / base:.3f} x baseline"
            print(
                f"[{i + 1}/{len(runs)}] {player:<42} {2 * pairs:5d} battles  score {score:.3f} "
                f"[{lo:.3f}, {hi:.3f}]{ratio}"
            )
            slo, shi = r.same_team_interval
            both = "" if key == "greedy" else f"won both {r.won_both:.3f}, lost both {r.lost_both:.3f}, "
            print(
                f"      pairs: {both}the same team won both {r.same_team:.3f} [{slo:.3f}, {shi:.3f}]"
                f"   ({time.perf_counter() - t:.0f} s, {time.perf_counter() - start:.0f} s so far)",
                flush=True,
            )

    labels = {key: player for key, player, _ in runs}
    most = max(args.long_iterations, default=None)
    fair_key = f"oracle-{most}" if most else "oracle"
    seer_key = f"foresight-{most}" if f"foresight-{most}" in measured else "foresight"
    fair, seer, gg = measured[fair_key], measured[seer_key], measured["greedy"]
    print()
    print("what these imply against greedy (nothing scores more against it than a best response):")
    print(
        f"  the fair ceiling, from below: the best response found ({labels[fair_key]}) scores "
        f"{fair.score[0]:.3f} [{fair.score[1]:.3f}, {fair.score[2]:.3f}]"
    )
    for m in args.long_iterations:
        short, grown = measured["oracle"].prefix(fair.n), measured[f"oracle-{m}"]
        gain = mean_interval([b - a for a, b in zip(short.points, grown.points)])
        print(
            f"    {n} -> {m} iterations on the same {grown.n} pairs: {short.score[0]:.3f} -> {grown.score[0]:.3f}, "
            f"{gain[0]:+.3f} [{gain[1]:+.3f}, {gain[2]:+.3f}]"
        )
    print(
        f"  from above, team luck alone: knowing every roll ({labels[seer_key]}) it scores {seer.score[0]:.3f} "
        f"[{seer.score[1]:.3f}, {seer.score[2]:.3f}]; in the {1 - seer.score[0]:.3f} it loses, no line it found "
        "wins even with the rolls known"
    )
    print(
        f"  the same team won both seatings: search {measured['baseline'].same_team:.3f}, best response "
        f"{fair.same_team:.3f}, with foresight {seer.same_team:.3f}; greedy against greedy {gg.same_team:.3f} "
        f"(0.5 if teams did not matter, 1 if they decided: mean (2q - 1)^2 = {max(0.0, 2 * gg.same_team - 1):.3f})"
    )
    print(
        f"  0.85 against greedy is {0.85 - fair.score[0]:+.3f} from the best response found "
        f"({'above' if fair.score[2] < 0.85 else 'not above'} its interval) and "
        f"{0.85 - seer.score[0]:+.3f} from the one that knows every roll"
    )


if __name__ == "__main__":
    main()
