"""read_battle_data against plain Python reading of the same file.

Writes a file of records (default 100 MB), then times read_battle_data and
one f.read() sliced per record by the headers, best of several runs each.
Prints the speed ratio (ours / Python; the goal is at least 0.5).
"""

import argparse
import os
import random
import struct
import sys
import tempfile

from timing import best, machine  # first: BLAS to one thread

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
from records import Update, write_record  # noqa: E402

import zodizadive  # noqa: E402


def make_file(path, megabytes, seed=1):
    rng = random.Random(seed)
    # A few hundred distinct records, repeated: sizes like real battles.
    pool = []
    for _ in range(200):
        updates = []
        for _ in range(rng.randint(20, 200)):
            m, n = rng.randint(1, 9), rng.randint(1, 9)
            updates.append(Update(5, 5, rng.randrange(1 << 20), 1, 2, ([1] * m, [1] * n), ([2] * m, [2] * n)))
        pool.append(write_record(bytes(384), 1, updates))
    written = 0
    with open(path, "wb") as f:
        while written < megabytes << 20:
            rec = pool[rng.randrange(len(pool))]
            f.write(rec)
            written += len(rec)
    return written


def python_read(path):
    with open(path, "rb") as f:
        data = f.read()
    out, o = [], 0
    while o < len(data):
        size, frames = struct.unpack_from("<IH", data, o)
        out.append((data[o : o + size], frames))
        o += size
    return out


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--megabytes", type=int, default=100)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "battles.bin")
        size = make_file(path, args.megabytes)
        t_ours = best(lambda: zodizadive.read_battle_data(path), args.runs)
        t_py = best(lambda: python_read(path), args.runs)
        ours = zodizadive.read_battle_data(path)
        assert ours == python_read(path)
    mb = size / (1 << 20)
    print(machine())
    print(f"file: {mb:.0f} MB, {len(ours)} records")
    print(f"read_battle_data: {mb / t_ours:8.0f} MB/s")
    print(f"python f.read():  {mb / t_py:8.0f} MB/s")
    print(f"speed ratio (ours / python): {t_py / t_ours:.2f}  (goal >= 0.5)")
    return {"ratio": t_py / t_ours, "rate": mb / t_ours}


if __name__ == "__main__":
    main()
