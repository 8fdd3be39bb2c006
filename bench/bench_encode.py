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
The dropped passes all run before the kept ones: a kept pass leaves
thousands of freed blocks behind, and from then on the allocator hands each
new record some cold one of them instead of the memory just dropped, which a
loop that only drops results never sees. Each dropped pass runs twice in a
row and the second is timed.

Also prints a lower bound for the encoded replay: the raw replay, less what
constructing BattleFrames(n) costs, plus what constructing
EncodedBattleFrames(n) costs (allocating its arrays and writing every byte of
them once). Any encoder has to replay and write its output; the bound shows
how much of the goal the memory's write speed leaves.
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


def construct_all(cls, records):
    for _, count in records:
        cls(count)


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
    # Interleaved within each group, so that its runs see the same machine load.
    first = {
        "raw": lambda: best(lambda: dropped(raw, records), 1, warmup=1),
        "encoded": lambda: best(lambda: dropped(encoded, records), 1, warmup=1),
        "construct raw": lambda: best(lambda: construct_all(raw, records), 1, warmup=1),
        "construct": lambda: best(lambda: construct_all(encoded, records), 1, warmup=1),
    }
    then = {
        "raw kept": lambda: best(lambda: kept(raw, records), 1),
        "encoded kept": lambda: best(lambda: kept(encoded, records), 1),
    }
    t = dict.fromkeys([*first, *then], float("inf"))
    for runs in (first, then):
        for _ in range(args.runs):
            for k, run in runs.items():
                t[k] = min(t[k], run())
    print(machine())
    print(f"records: {len(records)}, frames: {frames}")
    print(f"results dropped: BattleFrames.from_bytes        {frames / t['raw']:12.0f} frames/s")
    print(f"                 EncodedBattleFrames.from_bytes {frames / t['encoded']:12.0f} frames/s")
    print(f"results kept:    BattleFrames.from_bytes        {frames / t['raw kept']:12.0f} frames/s")
    print(f"                 EncodedBattleFrames.from_bytes {frames / t['encoded kept']:12.0f} frames/s")
    print(f"BattleFrames(n) alone:                          {frames / t['construct raw']:12.0f} frames/s")
    print(f"EncodedBattleFrames(n) alone:                   {frames / t['construct']:12.0f} frames/s")
    dropped_ratio = t["encoded"] / t["raw"]
    kept_ratio = t["encoded kept"] / t["raw kept"]
    bound = (t["raw"] - t["construct raw"] + t["construct"]) / t["raw"]
    print(f"time ratio, encoded / raw, results dropped: {dropped_ratio:.2f}  (goal <= 1.5)")
    print(f"time ratio, encoded / raw, results kept:    {kept_ratio:.2f}")
    print(
        f"lower bound of the dropped ratio (raw replay - BattleFrames(n) + EncodedBattleFrames(n)): {bound:.2f}"
    )
    return {
        "dropped": dropped_ratio,
        "kept": kept_ratio,
        "bound": bound,
        "encoded": frames / t["encoded"],
        "raw": frames / t["raw"],
    }


if __name__ == "__main__":
    main()
