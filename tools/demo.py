"""The whole data path on built-in defaults: write a data set of self-play
battles (searched by the writer tool) and team-building trajectories, index
it, replay one record, sample a training batch with one worker per core, train
a small value network on sampled batches, printing its falling loss, and
tensorise a batch of trajectories. Rates are those of a warm call (the median of three), as a
training loop refilling the same buffers sees them; the first call's time,
which includes the kernel mapping a new buffer's pages, is printed beside.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from write_trajectories import writer  # beside this script

import zodizadive


def positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"expected a positive number, got {text}")
    return value


def write_data(directory, args):
    """Runs the writer tool; it draws its progress bar on standard error when
    that is a terminal (a redirected log gets the summary only)."""
    battles = os.path.join(directory, "battles.bin")
    teams = os.path.join(directory, "teams.bin")
    t = time.perf_counter()
    search = ["--iterations", str(args.iterations)] if args.player == "search" else []
    done = subprocess.run(
        [
            writer(),
            "-p",
            args.player,
            *search,
            "--threads",
            str(args.threads),
            "-n",
            str(args.battles),
            "-s",
            str(args.seed),
            "-o",
            battles,
            "--teams",
            str(args.teams),
            "--trajectories",
            teams,
        ]
    )
    if done.returncode != 0:  # the writer has said why on standard error
        sys.exit(f"demo: the writer tool failed (exit status {done.returncode})")
    return battles, teams, time.perf_counter() - t


def timed(call, warm_calls=3):
    """(result, first call's seconds, median seconds of the warm calls after it)."""
    t = time.perf_counter()
    result = call()
    first = time.perf_counter() - t
    times = []
    for _ in range(warm_calls):
        t = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - t)
    return result, first, statistics.median(times)


def train(ix, args):
    """A one-hidden-layer value network learning the final score from sampled
    frames (NumPy only); returns the mean loss of each fifth of the steps.
    Step s draws its batch with seed (seed, s), so a rerun on the same data
    prints the same losses whatever the thread count."""
    batch = zodizadive.EncodedBattleFrames(1024)
    width = 2 * 6 * zodizadive.pokemon_in_dim + 2 * len(zodizadive.active_dim_labels)
    rng = np.random.default_rng(args.seed)
    w1 = rng.normal(0, width**-0.5, (width, zodizadive.hidden_dim))
    w2 = rng.normal(0, zodizadive.hidden_dim**-0.5, (zodizadive.hidden_dim, 1))
    losses, means = [], []
    for step in range(args.steps):
        n = zodizadive.sample_seeded(
            batch,
            ix,
            threads=args.threads,
            max_battle_length=1000,
            min_iterations=0,
            seed=(args.seed << 32 | step) % 2**64,
        )
        x = np.concatenate([batch.pokemon.reshape(n, -1), batch.active.reshape(n, -1)], 1)
        h = np.maximum(x @ w1, 0)
        logit = h @ w2
        g = (1 / (1 + np.exp(-logit)) - batch.score) / n
        w1 -= 0.2 * x.T @ (g @ w2.T * (h > 0))
        w2 -= 0.2 * h.T @ g
        losses.append(float(np.mean(np.logaddexp(0, logit) - batch.score * logit)))
        if (step + 1) % max(1, args.steps // 5) == 0:
            means.append(np.mean(losses[-max(1, args.steps // 5) :]))
            print(
                f"  training steps {step + 2 - max(1, args.steps // 5)}-{step + 1}: "
                f"mean cross-entropy {means[-1]:.4f}"
            )
    return means


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--battles", type=positive, default=800, help="battles to write (default 800)")
    ap.add_argument("--teams", type=positive, default=2000, help="trajectories to write (default 2000)")
    ap.add_argument("--batch", type=positive, default=8192, help="rows per batch (default 8192)")
    ap.add_argument(
        "--threads",
        type=positive,
        default=len(os.sched_getaffinity(0)),
        help="worker threads (default: one per core)",
    )
    ap.add_argument(
        "--seed", type=int, default=1, help="seed of the data set and of the training batches (default 1)"
    )
    ap.add_argument(
        "--player", default="search", help="the writer's players, passed as its -p (default search)"
    )
    ap.add_argument(
        "--iterations",
        type=positive,
        default=500,
        help="search iterations per turn, with --player search (default 500)",
    )
    ap.add_argument(
        "--steps", type=positive, default=100, help="training steps of the value network (default 100)"
    )
    ap.add_argument("--keep", metavar="DIR", help="write the data set into DIR and keep it")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        directory = args.keep or tmp
        os.makedirs(directory, exist_ok=True)
        battles, teams, dt = write_data(directory, args)
        print(
            f"wrote {args.battles} battles ({os.path.getsize(battles) / 1e6:.1f} MB) and "
            f"{args.teams} trajectories in {dt:.2f} s" + (f" into {directory}" if args.keep else "")
        )

        t = time.perf_counter()
        ix = zodizadive.SampleIndexer()
        entries = ix.get(battles)
        frames = sum(n for _, n in entries)
        print(f"indexed {len(entries)} records, {frames} frames, in {time.perf_counter() - t:.3f} s")

        data, turns = zodizadive.read_battle_data(battles)[0]
        t = time.perf_counter()
        raw = zodizadive.BattleFrames.from_bytes(data, turns)
        enc = zodizadive.EncodedBattleFrames.from_bytes(data, turns)
        dt = time.perf_counter() - t
        print(
            f"record 0: {turns} frames replayed and encoded in {dt * 1e3:.2f} ms; "
            f"score {raw.score[0, 0]}, first legal choices of p1 "
            f"{raw.choices[0, 0, : raw.k[0, 0, 0]].tolist()} "
            f"(choice indices {enc.choice_indices[0, 0, : enc.k[0, 0, 0]].tolist()})"
        )

        batch = zodizadive.EncodedBattleFrames(args.batch)
        filled, first, warm = timed(lambda: zodizadive.sample(batch, ix, args.threads, 1000, 0))
        print(
            f"sampled {filled} frames with {args.threads} threads: {filled / warm:,.0f} "
            f"frames/s warm ({warm:.3f} s a call; the first took {first:.3f} s): "
            f"pokemon {batch.pokemon.shape}, active {batch.active.shape}"
        )
        print(
            f"  mean score {batch.score.mean():.3f}, mean legal choices "
            f"{batch.k.mean():.2f}, active HP fraction {batch.hp[:, :, 0].mean():.3f}"
        )

        t = time.perf_counter()
        print(f"training a value network on the final score, {args.steps} steps of 1024 sampled frames:")
        means = train(ix, args)
        print(f"  trained in {time.perf_counter() - t:.1f} s; loss {means[0]:.4f} -> {means[-1]:.4f}")

        out = zodizadive.OutputBuffer(args.batch)
        assert np.isneginf(out.logit[:, :, -1]).all()
        print(f"output buffer for the network: sides {out.sides.shape}, logit {out.logit.shape}")

        build = zodizadive.BuildTrajectories(args.batch)
        megabytes = (
            sum(
                getattr(build, a).nbytes
                for a in ("action", "mask", "policy", "value", "score", "start", "end")
            )
            / 1e6
        )
        built, first, warm = timed(lambda: zodizadive.read_build_trajectories(build, [teams], args.threads))
        taken = build.action[:, :, 0] >= 0
        print(
            f"team building: {built} rows with {args.threads} threads: {built / warm:,.0f} "
            f"rows/s warm ({warm:.3f} s a call), mean {taken.sum(axis=1).mean():.1f} actions, "
            f"mean candidates per step {(build.mask >= 0).sum(axis=2)[taken].mean():.1f}"
        )
        print(
            f"  the first call took {first:.3f} s: it touches the {megabytes:,.0f} MB buffer "
            f"(mostly the int64 mask) for the first time, so the kernel maps its pages then"
        )
        return 0 if filled == args.batch and built == args.batch else 1


if __name__ == "__main__":
    sys.exit(main())
