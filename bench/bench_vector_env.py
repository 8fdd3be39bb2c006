"""BattleVectorEnv.step against BattleStepper.step: the cost per step of the
Gymnasium vector environment's bookkeeping (batched observation dict, mask
in the info, same-step autoreset) over the stepper it wraps.

Goal: at most 1.2x the stepper's own time per step.

Both loops step the same battles (same seed, size, threads) with the same
random legal choices, drawn from the stepper's counts before timing; the
baseline is the bare stepper measured in the same run, interleaved.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import numpy  # noqa: E402
from timing import best, cores, machine  # first: it limits BLAS to one thread before NumPy loads

import zodizadive  # noqa: E402
from gen1_training.envs import BattleVectorEnv  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--per-thread", type=int, default=1024, help="battles per stepping thread")
    ap.add_argument("--steps", type=int, default=200, help="steps per timing")
    ap.add_argument("--repeats", type=int, default=5)
    args = ap.parse_args()
    threads = cores()
    n = threads * args.per_thread
    rng = numpy.random.default_rng(0)
    draws = rng.random((args.steps, n))

    def loop(step, stepper, reset):
        def go():
            reset()
            for d in draws:
                step((d * stepper.counts[:, 0]).astype(numpy.int64))

        return go

    bare = zodizadive.BattleStepper(n, threads=threads, opponent="random")
    timed = {"stepper": loop(bare.step, bare, lambda: bare.reset(seed=1))}
    for copy in (False, True):
        env = BattleVectorEnv(n, threads=threads, copy=copy)
        timed[f"copy={copy}"] = loop(env.step, env.stepper, lambda env=env: env.reset(seed=1))
    times = {k: float("inf") for k in timed}
    for _ in range(args.repeats):  # interleaved, so load changes hit all alike
        for k, fn in timed.items():
            times[k] = min(times[k], best(fn, 1, warmup=0))
    print(machine())
    print(f"{n} battles on {threads} threads, {args.steps} steps a timing, best of {args.repeats}")
    base = times["stepper"] / args.steps
    print(f"BattleStepper.step: {base * 1e6:.1f} us a step ({n / base / 1e6:.2f} M battle steps/s)")
    for k in ("copy=False", "copy=True"):
        t = times[k] / args.steps
        print(
            f"BattleVectorEnv({k}).step: {t * 1e6:.1f} us a step, {t / base:.2f}x the stepper's (goal at most 1.2x)"
        )


if __name__ == "__main__":
    main()
