"""The Loader's overlap: 100 training steps fed by a Loader against the longer
of sampling 100 batches alone and running 100 steps alone.

The step is NumPy work on the batch (the README's one-hidden-layer value
network), with BLAS on one thread, made to last about as long as drawing a
batch: by default passes over 256 rows that stay in cache (a compute-bound
step), with --step memory one pass over as many rows (bound by memory
bandwidth, which the sampler's writes share). The sampler gets the other
usable cores. Without overlap the loop would take the sum of the two; the
goal is at most 1.2x the longer.
"""

import argparse
import os
import sys
import tempfile

from timing import best, cores, cpu_model  # first: it limits BLAS to one thread before NumPy loads

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
import numpy as np  # noqa: E402
from battle_files import write_battles  # noqa: E402

import gen1_training as g  # noqa: E402
import zodizadive  # noqa: E402


class Step:
    """One training step on the first `rows` rows of a batch, `repeats`
    forward and backward passes."""

    def __init__(self, rows, repeats=1):
        self.rows = rows
        rng = np.random.default_rng(0)
        width = 2 * 6 * zodizadive.pokemon_in_dim + 2 * len(zodizadive.active_dim_labels)
        self.w1 = rng.normal(0, 0.01, (width, zodizadive.hidden_dim)).astype(np.float32)
        self.w2 = np.zeros((zodizadive.hidden_dim, 1), np.float32)
        self.repeats = repeats

    def __call__(self, batch):
        n = self.rows
        x = np.concatenate([batch.pokemon[:n].reshape(n, -1), batch.active[:n].reshape(n, -1)], 1)
        for _ in range(self.repeats):
            h = np.maximum(x @ self.w1, 0)
            grad = (1 / (1 + np.exp(-(h @ self.w2))) - batch.score[:n]) / n
            self.w1 -= 0.1 * x.T @ (grad @ self.w2.T * (h > 0))
            self.w2 -= 0.1 * h.T @ grad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=1000)
    ap.add_argument("--batch", type=int, default=8192)
    ap.add_argument("--steps", type=int, default=100)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument(
        "--niceness",
        type=int,
        default=5,
        help="the Loader's worker_niceness (default 5, as the Loader's own)",
    )
    ap.add_argument(
        "--step",
        choices=["cache", "memory"],
        default="cache",
        help="a step on rows that stay in cache (default) or one pass over many",
    )
    ap.add_argument(
        "--threads", type=int, help="sampler threads (default: half the usable cores, as the Loader's own)"
    )
    ap.add_argument(
        "--buffers", type=int, default=3, help="Loader buffers (default 3: two batches filled ahead)"
    )
    args = ap.parse_args()
    usable = cores()
    threads = args.threads or max(1, usable // 2)

    with tempfile.TemporaryDirectory() as tmp:
        path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1, "-t", "200")
        index = g.BattleIndex(path)
        frames = zodizadive.EncodedBattleFrames(args.batch)

        def sample_only():
            for i in range(args.steps):
                g.sample(frames, index, threads=threads, seed=i)

        draw = best(sample_only, 3) / args.steps
        batch = g.loader._views(frames)
        if args.step == "cache":
            # Passes over 256 rows, which stay in cache: a step bound by
            # compute, as when the network runs elsewhere or is small.
            one = Step(256, 1)
            took = best(lambda: [one(batch) for _ in range(20)], 5) / 20
            step = Step(256, max(1, round(draw / took)))
        else:
            # One pass over as many rows as last a draw: a step bound by
            # memory bandwidth, which the sampler's writes compete for.
            rows = args.batch
            for _ in range(3):
                trial = Step(rows)
                took = best(lambda: [trial(batch) for _ in range(10)], 3) / 10  # noqa: B023
                rows = max(16, min(args.batch, round(rows * draw / took)))
            step = Step(rows)

        def steps_only():
            for _ in range(args.steps):
                step(batch)

        def loader_and_steps():
            with g.Loader(
                index,
                args.batch,
                batches=args.steps,
                threads=threads,
                seed=0,
                buffers=args.buffers,
                worker_niceness=args.niceness,
            ) as loader:
                for b in loader:
                    step(b)

        # Rounds of the three, so that a noisy spell on the shared machine
        # spreads over all of them; the best of each.
        alone_sample = alone_step = both = float("inf")
        for _ in range(args.rounds):
            alone_sample = min(alone_sample, best(sample_only, 1))
            alone_step = min(alone_step, best(steps_only, 1))
            both = min(both, best(loader_and_steps, 1))

    longer = max(alone_sample, alone_step)
    print(
        f"machine: {cpu_model()}, {usable} usable cores; sampler threads {threads}, "
        f"batch {args.batch}, {args.steps} steps, {args.buffers} buffers, "
        f"worker niceness {args.niceness}"
    )
    print(f"sampling alone      {alone_sample:7.3f} s  ({alone_sample / args.steps * 1e3:.1f} ms a batch)")
    print(
        f"steps alone         {alone_step:7.3f} s  ({alone_step / args.steps * 1e3:.1f} ms a step, "
        f"{step.repeats} passes on {step.rows} rows)"
    )
    print(f"Loader + steps      {both:7.3f} s")
    print(
        f"ratio to the longer {both / longer:7.3f}  (goal <= 1.2; the sum would be "
        f"{(alone_sample + alone_step) / longer:.2f})"
    )


if __name__ == "__main__":
    main()
