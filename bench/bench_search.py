"""Search self-play with zodizadive-write-battles: battles per minute at
1,000 iterations per turn (one thread, and one thread per core), against
random-player battles written in the same run, the cores kept busy while
writing, and the search's score against search-v1 and against itself
without its greedy prior (search:prior=none; each at equal iterations and
at equal time), greedy and random with 95% intervals (a draw counts half).

Each matchup plays --battles battles, half with search as player 1 and half
as player 2, on one thread per core; every battle is seeded, so a run is
repeatable; both seatings play the same battles (one seed). Goals: at
least 60% against search-v1 (the by-state tree it replaced) at equal
iterations and at equal time, 85% against greedy, 99% against random; and at
least 0.8 x threads cores busy while writing 1,000 battles or more.
"""

import argparse
import os
import platform
import struct
import subprocess
import sys
import tempfile
import time

from timing import cores, cpu_model  # first: BLAS to one thread

from gen1_training.tournament import wilson

WRITER = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")


def machine():
    return f"{platform.node()}: {cpu_model()}"


def run(out, *args):
    t = time.perf_counter()
    subprocess.run([WRITER, "-q", "-o", out, *map(str, args)], check=True)
    return time.perf_counter() - t


def results(path):
    data, o, out = open(path, "rb").read(), 0, []
    while o < len(data):
        size, turns = struct.unpack_from("<IH", data, o)
        out.append((data[o + 390] & 15, turns))
        o += size
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=400, help="per matchup (default 400)")
    ap.add_argument("--speed-battles", type=int, default=60, help="for the one-thread timing")
    ap.add_argument("--iterations", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=100)
    ap.add_argument("extra", nargs="*", help="more writer options for the search player")
    args = ap.parse_args()
    usable = cores()
    search = ["--iterations", args.iterations, *args.extra]
    print(f"machine: {machine()}; {usable} cores available")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "b.bin")
        n = args.speed_battles
        t_random = run(out, "-n", n * 100, "-s", args.seed)
        t_one = run(out, "-n", n, "-s", args.seed, "-p", "search", *search)
        turns = sum(t for _, t in results(out))
        t_all = run(out, "-n", n * usable, "-s", args.seed, "-p", "search", "--threads", usable, *search)
        print(f"random players, one thread: {n * 100 / t_random * 60:10.0f} battles/min (baseline)")
        print(
            f"search self-play, one thread: {n / t_one * 60:8.1f} battles/min, "
            f"{turns * args.iterations / t_one / 1e3:.0f} k iterations/s, "
            f"{turns / n:.0f} turns a battle ({t_random / (n * 100) / (t_one / n):.5f} x baseline)"
        )
        print(
            f"search self-play, {usable} threads: {n * usable / t_all * 60:8.1f} battles/min "
            f"({n * usable / t_all / (n / t_one):.2f} x one thread)"
        )
        # Busy cores while writing: CPU time of the writer over its wall time.
        for count in (1000, 2000):
            before = os.times()
            t = run(out, "-n", count, "-s", args.seed, "-p", "search", "--threads", usable, *search)
            after = os.times()
            busy = (
                after.children_user - before.children_user + after.children_system - before.children_system
            ) / t
            print(
                f"writing {count} search battles on {usable} threads: {busy:.2f} cores busy "
                f"({busy / usable:.2f} x threads; goal >= 0.8)"
            )
        # Equal time: an opponent gets the iterations it runs in the time the
        # search takes for its own, from one-thread self-play of each.
        speed = {}
        for kind in ("search", "search-v1", "search:prior=none"):
            t = run(out, "-n", n, "-s", args.seed, "-p", kind, *search)
            speed[kind] = sum(t for _, t in results(out)) * args.iterations / t

        def equal_time(kind):
            return max(1, round(args.iterations * speed[kind] / speed["search"]))

        matchups = [
            ("search-v1", [], 0.6),
            ("search-v1", ["search-v1:iterations=%d" % equal_time("search-v1")], 0.6),
            ("search:prior=none", [], 0.5),
            ("search:prior=none", ["search:prior=none,iterations=%d" % equal_time("search:prior=none")], 0.5),
            ("greedy", [], 0.85),
            ("random", [], 0.99),
        ]
        for opponent, spec, goal in matchups:
            other = spec[0] if spec else opponent
            label = f"{opponent} at equal time ({spec[0].rsplit('=', 1)[1]} iterations)" if spec else opponent
            half = args.battles // 2
            won = 0
            for side, (p1, p2) in enumerate((("search", other), (other, "search"))):
                run(
                    out, "-n", half, "-s", args.seed + 1, "--p1", p1, "--p2", p2, "--threads", usable, *search
                )
                won += sum(r == (1 if side == 0 else 2) for r, _ in results(out))
                won += 0.5 * sum(r not in (1, 2) for r, _ in results(out))
            lo, hi = wilson(won, 2 * half)
            print(
                f"search against {label}: scored {won:g}/{2 * half} = {won / (2 * half):.1%} "
                f"(95% interval {lo:.1%} to {hi:.1%}; goal >= {goal:.0%})"
            )


if __name__ == "__main__":
    main()
