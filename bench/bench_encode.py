"""Encoding cost: EncodedBattleFrames.from_bytes against BattleFrames.from_bytes
over the same realistic records, in the same run.

Both replay every record through the engine; the encoded replay also encodes
each frame. Writes a file with the battle writer (or uses --file), replays
every record with each class, best of several runs, and prints frames per
second and the time ratio (encoded / raw; the goal is at most 2). Also prints
the rate of merely constructing (allocating and zeroing) the encoded arrays.
"""
import argparse
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
import zodizadive  # noqa: E402
from battle_files import write_battles, writer  # noqa: E402
from timing import best  # noqa: E402


def replay_all(cls, records):
    for record, count in records:
        cls.from_bytes(record, count)


def construct_all(records):
    for _, count in records:
        zodizadive.EncodedBattleFrames(count)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--file", help="an existing battle data file to replay instead")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        path = args.file
        if path is None:
            if writer() is None:
                sys.exit("bench_encode: zodizadive-write-battles is not installed; pass --file")
            path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1)
        records = zodizadive.read_battle_data(path)
    frames = sum(count for _, count in records)
    # Interleave so both see the same machine load.
    t_raw = t_encoded = t_zero = float("inf")
    for _ in range(args.runs):
        t_raw = min(t_raw, best(lambda: replay_all(zodizadive.BattleFrames, records), 1))
        t_encoded = min(t_encoded, best(lambda: replay_all(zodizadive.EncodedBattleFrames, records), 1))
        t_zero = min(t_zero, best(lambda: construct_all(records), 1))
    print(f"records: {len(records)}, frames: {frames}")
    print(f"BattleFrames.from_bytes:        {frames / t_raw:12.0f} frames/s")
    print(f"EncodedBattleFrames.from_bytes: {frames / t_encoded:12.0f} frames/s")
    # The arrays alone: what allocating and zeroing 11.5 KB per frame costs,
    # a floor under any encoder of this layout.
    print(f"EncodedBattleFrames(n) alone:   {frames / t_zero:12.0f} frames/s")
    print(f"time ratio (encoded / raw): {t_encoded / t_raw:.2f}  (goal <= 2)")


if __name__ == "__main__":
    main()
