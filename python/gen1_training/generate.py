"""Command line: ``python -m gen1_training.generate DIR -n BATTLES [options]``.

Writes the shards of a self-play job into DIR (see
:mod:`gen1_training.shards`), on Ray unless ``--no-ray``; rerun the same
command to complete a job that was interrupted.
"""

from __future__ import annotations

import argparse
import sys

from .errors import ShardError
from .shards import generate

__all__ = ["main"]


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(
        prog="python -m gen1_training.generate",
        description="Self-play battles in shard files with a manifest.",
    )
    p.add_argument("directory", help="output directory (shared by every node on a cluster)")
    p.add_argument("-n", "--battles", type=int, required=True, help="battles in all")
    p.add_argument("-s", "--seed", type=int, default=0, help="seed (default 0)")
    p.add_argument("--shard-size", type=int, default=1000, help="battles per shard (default 1000)")
    p.add_argument("--p1", default="random", help="player 1's kind (the writer tool's --p1)")
    p.add_argument("--p2", default="random", help="player 2's kind (the writer tool's --p2)")
    p.add_argument("--max-turns", type=int, help="the writer tool's --max-turns")
    p.add_argument(
        "--max-iterations",
        type=int,
        help="the writer tool's --invented-iterations (iteration counts recorded for random and greedy players)",
    )
    search = p.add_argument_group("search (the writer tool's options of the same names)")
    search.add_argument("--iterations", type=int, help="search iterations per turn")
    search.add_argument("--selector", help="exp3 or rm")
    search.add_argument("--exploration", type=float, help="uniform share of every bandit's strategy, 0..1")
    search.add_argument(
        "--leaf", help="the search's leaf evaluation (see zodizadive-write-battles --list-players)"
    )
    search.add_argument("--rollout-updates", type=int, help="random updates of a rollout")
    search.add_argument("--play-policy", help="empirical or nash")
    search.add_argument("--temperature", type=float, help="draw from the policy raised to 1/X")
    p.add_argument(
        "--address",
        help="Ray cluster to join, e.g. 'auto' after `ray start --head`, "
        "or HOST:PORT (default: a private local cluster)",
    )
    p.add_argument(
        "--workers",
        type=int,
        help="CPUs of the private local cluster (default: the cores this process may use)",
    )
    p.add_argument("--no-ray", action="store_true", help="write the shards in turn, here")
    p.add_argument("-q", "--quiet", action="store_true", help="no line per shard")
    a = p.parse_args(argv)
    if a.workers is not None and a.workers < 1:
        p.error(f"--workers must be at least 1, not {a.workers}")
    try:
        manifest = generate(
            a.directory,
            a.battles,
            seed=a.seed,
            shard_size=a.shard_size,
            players=(a.p1, a.p2),
            max_turns=a.max_turns,
            max_iterations=a.max_iterations,
            iterations=a.iterations,
            selector=a.selector,
            exploration=a.exploration,
            leaf=a.leaf,
            rollout_updates=a.rollout_updates,
            play_policy=a.play_policy,
            temperature=a.temperature,
            use_ray=not a.no_ray,
            address=a.address,
            workers=a.workers,
            progress=None if a.quiet else lambda line: print(line, file=sys.stderr),
        )
    except (ValueError, ShardError) as e:
        p.exit(1, f"{p.prog}: {e}\n")
    if not a.quiet:
        print(f"{manifest.path}: {len(manifest.shards)} shards, {manifest.battles} battles", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
