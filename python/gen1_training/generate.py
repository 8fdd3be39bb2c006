"""Command line: ``python -m gen1_training.generate DIR -n BATTLES [options]``.

Writes the shards of a self-play job into DIR (see
:mod:`gen1_training.shards`), on Ray unless ``--no-ray``; rerun the same
command to complete a job that was interrupted.
"""

from __future__ import annotations

import argparse
import sys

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
    p.add_argument("--max-iterations", type=int, help="the writer tool's --max-iterations")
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
    manifest = generate(
        a.directory,
        a.battles,
        seed=a.seed,
        shard_size=a.shard_size,
        players=(a.p1, a.p2),
        max_turns=a.max_turns,
        max_iterations=a.max_iterations,
        use_ray=not a.no_ray,
        address=a.address,
        workers=a.workers,
        progress=None if a.quiet else lambda line: print(line, file=sys.stderr),
    )
    if not a.quiet:
        print(f"{manifest.path}: {len(manifest.shards)} shards, {manifest.battles} battles", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
