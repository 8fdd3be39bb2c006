"""A batch of battles with player 1 played by the network inside the
stepper (BattleStepper(player="network:network=PATH")) against the same
battles with player 1 chosen from Python each step by NetworkPolicy (the
native evaluator over the whole batch), in the same run: battle steps a
second and their ratio. Player 2 is random; threads are the allowed cores
(at most 4).

    python bench/bench_stepper_player.py [WEIGHTS.npz] [--battles N] [--steps N]

Without WEIGHTS a network of init_weights(0) stands in."""

import argparse
import os
import tempfile

from timing import best, cores, machine  # first: BLAS to one thread

import zodizadive  # noqa: E402
from gen1_training import model  # noqa: E402

ROW = ("pokemon", "active", "hp", "choice_indices")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("weights", nargs="?", help="weight file (default: init_weights(0))")
    p.add_argument("--battles", type=int, default=256)
    p.add_argument("--steps", type=int, default=200)
    p.add_argument("--runs", type=int, default=3)
    a = p.parse_args()
    threads = min(cores(), 4)
    print(machine(), f"{threads} threads")
    with tempfile.TemporaryDirectory() as tmp:
        weights = a.weights
        if weights is None:
            weights = os.path.join(tmp, "w.npz")
            model.save_weights(weights, model.init_weights(0))
        native = zodizadive.BattleStepper(
            a.battles, threads=threads, opponent="random", player=f"network:network={weights}"
        )
        python = zodizadive.BattleStepper(a.battles, threads=threads, opponent="random")
        policy = model.NetworkPolicy(weights)

        def run_native():
            native.reset(seed=1)
            for _ in range(a.steps):
                native.step()

        def run_python():
            python.reset(seed=1)
            for _ in range(a.steps):
                python.step(policy({k: getattr(python, k) for k in ROW}, python.mask[:, 0]))

        steps = a.battles * a.steps
        inside = best(run_native, a.runs) / steps
        outside = best(run_python, a.runs) / steps
    print(f"player 1 in the stepper:        {1 / inside:10,.0f} battle steps/s")
    print(f"player 1 by NetworkPolicy:      {1 / outside:10,.0f} battle steps/s")
    print(f"in the stepper / from Python: {outside / inside:.2f}x")


if __name__ == "__main__":
    main()
