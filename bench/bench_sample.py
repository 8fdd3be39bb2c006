"""Sampler throughput: frames per second with 1 thread and with one thread
per core, on records of about 100 turns, and the scaling ratio.

Goals: one thread at least 30,000 frames/s; scaling at least 0.8 x cores.
"""
import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
import zodizadive  # noqa: E402
from battle_files import write_battles  # noqa: E402


def rate(ix, threads, rows, repeats):
    buf = zodizadive.EncodedBattleFrames(rows)
    best = float("inf")
    for _ in range(repeats):
        buf.clear()
        t = time.perf_counter()
        assert zodizadive.sample(buf, ix, threads, 10**6, 0) == rows
        best = min(best, time.perf_counter() - t)
    return rows / best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=2000)
    ap.add_argument("--rows", type=int, default=20000)
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1)
        ix = zodizadive.SampleIndexer()
        entry = ix.get(path)
        turns = sum(n for _, n in entry) / len(entry)
        one = rate(ix, 1, args.rows, args.repeats)
        many = rate(ix, args.threads, args.rows * 4, args.repeats)
    print(f"records: {len(entry)}, mean {turns:.0f} turns")
    print(f"1 thread:   {one:10.0f} frames/s  (goal >= 30000)")
    print(f"{args.threads} threads: {many:10.0f} frames/s")
    print(f"scaling: {many / one:.2f} x  (goal >= {0.8 * args.threads:.1f})")


if __name__ == "__main__":
    main()
