"""read_build_trajectories against NumPy filling the same seven arrays.

Writes a file of random teams, then times read_build_trajectories with one
thread and with every core, and NumPy's fill of the same arrays (the floor
set by memory bandwidth: mask alone is 84 KB a row), best of several runs.
Prints rows per second and the ratio read time / fill time on one thread
(goal: at most 1.5).
"""

import argparse
import os
import pathlib
import sys
import tempfile

from timing import best, cores, machine  # first: BLAS to one thread

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tools"))
from write_trajectories import write  # noqa: E402

import zodizadive  # noqa: E402


def numpy_fill(b):
    b.action.fill(-1)
    b.mask.fill(-1)
    b.policy.fill(0)
    b.value.fill(0)
    b.score.fill(0)
    b.start.fill(0)
    b.end.fill(0)


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=4096)
    ap.add_argument("--teams", type=int, default=10000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument(
        "--threads",
        type=int,
        default=cores(),
        help="threads of the second measure (default: the cores this process may use)",
    )
    args = ap.parse_args(argv)
    b = zodizadive.BuildTrajectories(args.rows)
    numpy_fill(b)  # fault the pages in before anything is timed
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "teams.bin")
        write(path, args.teams, seed=1)

        def read(threads):
            assert zodizadive.read_build_trajectories(b, [path], threads) == args.rows

        # Interleaved, so that all three see the same machine load.
        t_fill = t_one = t_all = float("inf")
        for _ in range(args.runs):
            t_fill = min(t_fill, best(lambda: numpy_fill(b), 1))
            t_one = min(t_one, best(lambda: read(1), 1))
            t_all = min(t_all, best(lambda: read(args.threads), 1))
    assert (b.action[:, 0, 0] >= 0).all()
    mb = (
        sum(getattr(b, n).nbytes for n in ("action", "mask", "policy", "value", "score", "start", "end"))
        / 1e6
    )
    print(machine())
    print(f"rows: {args.rows} ({mb:.0f} MB of arrays), file: {args.teams} teams")
    print(f"numpy fill:                   {args.rows / t_fill:10.0f} rows/s")
    print(f"read_build_trajectories x1:   {args.rows / t_one:10.0f} rows/s")
    print(f"read_build_trajectories x{args.threads:<3} {args.rows / t_all:10.0f} rows/s")
    print(f"time ratio, 1 thread / numpy fill: {t_one / t_fill:.2f}  (goal <= 1.5)")
    print(f"time ratio, {args.threads} threads / numpy fill: {t_all / t_fill:.2f}")
    return {"one": t_one / t_fill, "all": t_all / t_fill, "threads": args.threads}


if __name__ == "__main__":
    main()
