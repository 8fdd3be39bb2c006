"""Encoding cost: EncodedBattleFrames.from_bytes against BattleFrames.from_bytes
over the same realistic records, in the same run, both ways callers use it.

Both replay every record through the engine; the encoded replay also encodes
each frame. Results dropped: each result is let go as soon as it is made, so
the allocator hands the same memory back (a training loop that consumes each
record's frames at once). Results kept: every result is held until the pass
ends, so each one lands on fresh memory and pays its page faults (a loader
that gathers records first). Writes a file with the battle writer (or uses
--file), best of several interleaved runs, and prints frames per second and
the time ratios (encoded / raw; goal at most 1.5 with results dropped).
Also prints what constructing EncodedBattleFrames(n) alone costs (allocating
and zeroing its arrays), for scale: it is not a bound on from_bytes, which
zeroes only what it does not write.
"""

import argparse
import os
import sys
import tempfile

from timing import best, machine  # first: BLAS to one thread

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
from battle_files import write_battles, writer  # noqa: E402

import zodizadive  # noqa: E402


def dropped(cls, records):
    for record, count in records:
        cls.from_bytes(record, count)


def kept(cls, records):
    return [cls.from_bytes(record, count) for record, count in records]


def construct_all(records):
    for _, count in records:
        zodizadive.EncodedBattleFrames(count)


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--file", help="an existing battle data file to replay instead")
    args = ap.parse_args(argv)
    with tempfile.TemporaryDirectory() as tmp:
        path = args.file
        if path is None:
            if writer() is None:
                sys.exit("bench_encode: zodizadive-write-battles is not installed; pass --file")
            path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1)
        records = zodizadive.read_battle_data(path)
    frames = sum(count for _, count in records)
    raw = zodizadive.BattleFrames
    encoded = zodizadive.EncodedBattleFrames
    # Interleaved, so that all of them see the same machine load.
    t = {k: float("inf") for k in ("raw", "encoded", "raw kept", "encoded kept", "construct")}
    for _ in range(args.runs):
        t["raw"] = min(t["raw"], best(lambda: dropped(raw, records), 1))
        t["encoded"] = min(t["encoded"], best(lambda: dropped(encoded, records), 1))
        t["raw kept"] = min(t["raw kept"], best(lambda: kept(raw, records), 1))
        t["encoded kept"] = min(t["encoded kept"], best(lambda: kept(encoded, records), 1))
        t["construct"] = min(t["construct"], best(lambda: construct_all(records), 1))
    print(machine())
    print(f"records: {len(records)}, frames: {frames}")
    print(f"results dropped: BattleFrames.from_bytes        {frames / t['raw']:12.0f} frames/s")
    print(f"                 EncodedBattleFrames.from_bytes {frames / t['encoded']:12.0f} frames/s")
    print(f"results kept:    BattleFrames.from_bytes        {frames / t['raw kept']:12.0f} frames/s")
    print(f"                 EncodedBattleFrames.from_bytes {frames / t['encoded kept']:12.0f} frames/s")
    print(f"EncodedBattleFrames(n) alone, for scale:        {frames / t['construct']:12.0f} frames/s")
    dropped_ratio = t["encoded"] / t["raw"]
    kept_ratio = t["encoded kept"] / t["raw kept"]
    print(f"time ratio, encoded / raw, results dropped: {dropped_ratio:.2f}  (goal <= 1.5)")
    print(f"time ratio, encoded / raw, results kept:    {kept_ratio:.2f}")
    return {
        "dropped": dropped_ratio,
        "kept": kept_ratio,
        "encoded": frames / t["encoded"],
        "raw": frames / t["raw"],
    }


if __name__ == "__main__":
    main()
