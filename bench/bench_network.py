"""Native network evaluation against NumPy's BLAS doing the same matrix
products at the same batch size, in the same run, on one core.

The baseline is the dense products of the forward pass alone (the bench
Pokémon, active, trunk and both heads' layers, with their biases and ReLUs),
so it is a lower bound of any NumPy forward pass; the native side is the
whole evaluation, gathers and softmax included. Prints evaluations a second
at batch 256 (goal: at least 0.8 of NumPy's) and batch 1 (goal: at least
20,000 a second per core), and the ratio; then one battle at a time as the
search's network leaf evaluates it (encoded from the engine's bytes, bench
Pokémon already seen taken from the evaluator's cache), over the successive
turns of a few battles. Frames come from battles the
writer plays (or --file); weights from --weights or the seeded start.
"""

import argparse
import os
import sys
import tempfile

import numpy as np  # noqa: E402
from timing import best, machine  # first: BLAS to one thread

import zodizadive  # noqa: E402
from gen1_training import sample  # noqa: E402
from gen1_training.model import SHAPES, init_weights, save_weights  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
from battle_files import write_battles  # noqa: E402


def blas_products(w, x_bench, x_active, x_pair, x_trunk):
    """The forward pass's matrix products on batches of the right shapes."""
    h = np.maximum(x_bench @ w["pokemon_w1"] + w["pokemon_b1"], 0)
    np.maximum(h @ w["pokemon_w2"] + w["pokemon_b2"], 0)
    h = np.maximum(x_active @ w["active_w1"] + w["active_b1"], 0)
    np.maximum(h @ w["active_w2"] + w["active_b2"], 0)
    t = np.maximum(x_pair @ w["trunk_w"] + w["trunk_b"], 0)
    v = np.maximum(t @ w["value_w1"] + w["value_b1"], 0)
    v @ w["value_w2"] + w["value_b2"]
    q = np.maximum(x_trunk @ w["policy_w1"] + w["policy_b1"], 0)
    q @ w["policy_w2"] + w["policy_b2"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--file", help="battle data file (default: 200 random battles written now)")
    parser.add_argument("--weights", help="weight file (default: the seeded start)")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})
    print(machine())
    with tempfile.TemporaryDirectory() as tmp:
        path = args.file or write_battles(os.path.join(tmp, "b.bin"), 200, 1)
        weights = args.weights
        if weights is None:
            weights = os.path.join(tmp, "w.npz")
            save_weights(weights, init_weights(0))
        frames = zodizadive.EncodedBattleFrames(4096)
        sample(frames, path, threads=1, seed=1)
        w = {n: a for n, a in np.load(weights).items() if n in SHAPES}

        for batch, reps in ((256, 16), (1, 4096)):
            native, blas = measure(frames, weights, w, batch, reps, args.runs)
            print(
                f"batch {batch:3d}: native {1 / native:10,.0f} evaluations/s, "
                f"NumPy BLAS products {1 / blas:10,.0f}/s, native / NumPy {blas / native:.2f}"
            )
        per_battle = measure_battles(weights, args.runs)
        print(f"one battle (the search leaf's path): {1 / per_battle:10,.0f} evaluations/s")


def measure_battles(weights, runs):
    """Seconds per evaluate_battle over up to 32 successive turns of 8
    battles (random play), turn by turn as a line of play visits them."""
    positions = []
    for seed in range(8):
        for turn in range(32):
            # Each position replayed from the start: a LiveBattle cannot be copied.
            battle, line = zodizadive.LiveBattle.random(seed), np.random.default_rng(seed)
            for _ in range(turn):
                if battle.finished:
                    break
                battle.update(*(int(line.choice(battle.choices(p))) for p in (0, 1)))
            if battle.finished:
                break
            positions.append(battle)
    evaluator = zodizadive.NetworkEvaluator(weights, batch=1)

    def run():
        for _ in range(20):
            for b in positions:
                evaluator.evaluate_battle(b)

    return best(run, runs, warmup=1) / (20 * len(positions))


def measure(frames, weights, w, batch, reps, runs):
    """Seconds per evaluation: native over batch * reps rows, `batch` at a
    time, and NumPy's products on batches of `batch` rows, reps times."""
    evaluator = zodizadive.NetworkEvaluator(weights, batch=batch)
    rows = type("Rows", (), {})()
    for name in ("pokemon", "active", "hp", "choice_indices", "k"):
        setattr(rows, name, np.ascontiguousarray(getattr(frames, name)[: batch * reps]))
    out = zodizadive.OutputBuffer(batch * reps)
    native = best(lambda: evaluator.evaluate(rows, out), runs, warmup=1) / (batch * reps)
    p = rows.pokemon[:batch]
    x_bench = np.ascontiguousarray(p[:, :, 1:].reshape(-1, 198))
    x_active = np.ascontiguousarray(
        np.concatenate([rows.active[:batch, :, 0], p[:, :, 0]], -1).reshape(-1, 427)
    )
    x_pair = np.random.default_rng(0).random((2 * batch, 768), np.float32)
    x_trunk = np.random.default_rng(1).random((2 * batch, 64), np.float32)

    def run_blas():
        for _ in range(reps):
            blas_products(w, x_bench, x_active, x_pair, x_trunk)

    return native, best(run_blas, runs, warmup=1) / (batch * reps)


if __name__ == "__main__":
    main()
