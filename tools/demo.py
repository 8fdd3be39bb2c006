"""The whole data path on built-in defaults: play and write battles, index
them, replay one record, sample a training batch with worker threads, and
tensorise a batch of team-building trajectories.

    .venv/bin/python tools/demo.py [--battles N] [--batch B] [--threads T]
"""
import argparse
import os
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
import zodizadive  # noqa: E402
from battle_files import write_battles  # noqa: E402
from write_trajectories import write as write_trajectories  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--battles", type=int, default=500)
    ap.add_argument("--batch", type=int, default=4096)
    ap.add_argument("--threads", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "battles.bin")
        t = time.perf_counter()
        write_battles(path, args.battles, args.seed)
        print(f"wrote {args.battles} battles ({os.path.getsize(path) >> 10} KiB) "
              f"in {time.perf_counter() - t:.2f} s")

        records = zodizadive.read_battle_data(path)
        data, turns = records[0]
        raw = zodizadive.BattleFrames.from_bytes(data, turns)
        enc = zodizadive.EncodedBattleFrames.from_bytes(data, turns)
        print(f"record 0: {turns} turns, score {raw.score[0, 0]}, "
              f"first legal choices p1 {raw.choices[0, 0, :raw.k[0, 0, 0]].tolist()}")
        print(f"  encoded: pokemon {enc.pokemon.shape}, active {enc.active.shape}, "
              f"choice indices p1 {enc.choice_indices[0, 0, :enc.k[0, 0, 0]].tolist()}")

        ix = zodizadive.SampleIndexer()
        ix.get(path)
        batch = zodizadive.EncodedBattleFrames(args.batch)
        t = time.perf_counter()
        filled = zodizadive.sample(batch, ix, args.threads, 1000, 0)
        dt = time.perf_counter() - t
        print(f"sampled {filled} frames with {args.threads} threads in {dt:.3f} s "
              f"({filled / dt:,.0f} frames/s)")
        print(f"  mean score {batch.score.mean():.3f}, mean legal choices "
              f"{batch.k.mean():.2f}, active HP fraction {batch.hp[:, :, 0].mean():.3f}")

        out = zodizadive.OutputBuffer(args.batch)
        assert np.isneginf(out.logit[:, :, -1]).all()
        print(f"output buffer: sides {out.sides.shape}, logit {out.logit.shape}")

        teams = os.path.join(tmp, "teams.bin")
        write_trajectories(teams, 1000, args.seed)
        build = zodizadive.BuildTrajectories(512)
        built = zodizadive.read_build_trajectories(build, [teams], args.threads)
        steps = (build.action[:, :, 0] >= 0).sum(axis=1)
        print(f"team building: {built} trajectories, mean {steps.mean():.1f} actions, "
              f"mean candidates per step {(build.mask >= 0).sum(axis=2)[build.action[:, :, 0] >= 0].mean():.1f}")
        return 0 if filled == args.batch and built == 512 else 1


if __name__ == "__main__":
    sys.exit(main())
