"""Writes a file of random, well-formed team-building trajectories with the
battle writer tool (`zodizadive-write-battles --trajectories`).

    python tools/write_trajectories.py OUT TEAMS [--seed N]

Each record builds one OU team by picking uniformly among the actions legal at
each step, then a lead, every step weighted; the same seed writes the same
file.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys


def writer() -> str:
    exe = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")
    found = exe if os.path.exists(exe) else shutil.which("zodizadive-write-battles")
    if not found:
        sys.exit("write_trajectories: zodizadive-write-battles not found; run scripts/setup.sh")
    return found


def write(path, teams, seed=None):
    if seed is None:
        seed = random.SystemRandom().getrandbits(64)
    subprocess.run(
        [writer(), "-q", "-n", "0", "-s", str(seed), "--teams", str(teams), "--trajectories", str(path)],
        check=True,
    )


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("out", help="file to write")
    ap.add_argument("teams", type=int, help="number of trajectories")
    ap.add_argument("--seed", type=int, default=None, help="unsigned seed (default: random)")
    args = ap.parse_args()
    if args.teams < 0:
        ap.error("teams must not be negative")
    if args.seed is not None and not 0 <= args.seed < 2**64:
        ap.error("seed must be in 0..2^64-1")
    write(args.out, args.teams, args.seed)


if __name__ == "__main__":
    main()
