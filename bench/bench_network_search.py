"""The search with the network as its leaf value against the same search
with the HP evaluation: the cost of one search iteration (core time per
iteration while the writer plays search self-play on one thread per allowed
core, at most 4) and their ratio, measured in the same run.

    python bench/bench_network_search.py WEIGHTS.npz [-n BATTLES] [--iterations N]

Without WEIGHTS a network of init_weights(0) stands in: an iteration costs
the same whatever the weights hold (their play does not)."""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time

from timing import cores, machine  # first: BLAS to one thread

WRITER = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")


def searched_iterations(data):
    """Iterations summed over every recorded update (the writer records each
    turn's search)."""
    total, o = 0, 0
    while o < len(data):
        (size,) = struct.unpack_from("<I", data, o)
        u = o + 391
        while u < o + size:
            counts, _, _, iterations = struct.unpack_from("<BBBI", data, u)
            total += iterations
            u += 11 + 4 * ((counts & 15) + 1 + (counts >> 4) + 1)
        o += size
    return total


def run(args, threads, out):
    t = time.perf_counter()
    subprocess.run([WRITER, "-q", "-o", out, "--threads", str(threads), *args], check=True)
    wall = time.perf_counter() - t
    with open(out, "rb") as f:
        return wall, searched_iterations(f.read())


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("weights", nargs="?", help="weight file (default: init_weights(0))")
    p.add_argument("-n", "--battles", type=int, default=8)
    p.add_argument("--iterations", type=int, default=200)
    p.add_argument("-s", "--seed", type=int, default=1)
    a = p.parse_args()
    threads = min(cores(), 4)
    print(machine())
    with tempfile.TemporaryDirectory() as tmp:
        weights = a.weights
        if weights is None:
            from gen1_training import model

            weights = os.path.join(tmp, "w.npz")
            model.save_weights(weights, model.init_weights(0))
        common = ["-n", str(a.battles), "-s", str(a.seed), "-p", "search", "--iterations", str(a.iterations)]
        out = os.path.join(tmp, "out.bin")
        cost = {}
        for name, extra in (("hp", []), ("network", ["--network", weights])):
            wall, iterations = run(common + extra, threads, out)
            cost[name] = wall * threads / iterations
            print(
                f"leaf {name:8s} {iterations:9,d} iterations in {wall:6.2f} s on {threads} threads: "
                f"{cost[name] * 1e6:6.2f} us a core per iteration"
            )
    print(f"network leaf / HP leaf: {cost['network'] / cost['hp']:.1f}x the cost of an iteration")


if __name__ == "__main__":
    main()
