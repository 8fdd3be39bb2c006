"""SampleIndexer.get against reading the same file once.

Writes a file of records (default 1 GB, sizes like real battles), then times
SampleIndexer.get(path) on a fresh indexer and one pass of plain reads over
the file (1 MB at a time into one buffer), interleaved, best of several runs;
the file is in the page cache for both. Prints the time ratio (get / read;
goal at most 1.2).
"""

import argparse
import os
import tempfile

from bench_read import make_file  # noqa: E402
from timing import best, machine  # first: BLAS to one thread

import zodizadive  # noqa: E402


def read_once(path):
    buf = bytearray(1 << 20)
    view = memoryview(buf)
    with open(path, "rb", buffering=0) as f:
        while f.readinto(view):
            pass


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--megabytes", type=int, default=1024)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "battles.bin")
        size = make_file(path, args.megabytes)
        read_once(path)  # into the page cache before anything is timed
        t_get = t_read = float("inf")
        for _ in range(args.runs):
            t_read = min(t_read, best(lambda: read_once(path), 1))
            t_get = min(t_get, best(lambda: zodizadive.SampleIndexer().get(path), 1))
        records = len(zodizadive.SampleIndexer().get(path))
    mb = size / (1 << 20)
    print(machine())
    print(f"file: {mb:.0f} MB, {records} records")
    print(f"read once:         {mb / t_read:8.0f} MB/s")
    print(f"SampleIndexer.get: {mb / t_get:8.0f} MB/s")
    print(f"time ratio (get / read once): {t_get / t_read:.2f}  (goal <= 1.2)")
    return {"ratio": t_get / t_read}


if __name__ == "__main__":
    main()
