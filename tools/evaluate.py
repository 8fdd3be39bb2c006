#!/usr/bin/env python3
"""Plays a policy against the built-in players over seeded battles and prints
its win rate with a 95% interval.

A policy is a function policy(batch, mask) -> actions: batch holds the
encoded observations of n battles (the arrays of zodizadive.BattleStepper:
"pokemon" [n, 2, 6, 198], "active" [n, 2, 1, 229], "hp" [n, 2, 6, 1],
"choice_indices" [n, 2, 9]), mask [n, 9] marks player 1's legal choices,
and actions [n] are places in those lists. The policy plays player 1; the
built-in player plays player 2. Name it as module:function or
path/to/file.py:function, or use one of the examples here (random, attack),
or network=WEIGHTS.npz for the battle network's argmax play.

Every slot of the stepper counts its first battles only, so long battles
weigh as much as short ones; the same seed plays the same battles.
"""

import argparse
import importlib
import importlib.util
import os
import sys
import time

import numpy

import zodizadive
from gen1_training.tournament import wilson  # evaluate.wilson: callers and tests use it here

BATCH_KEYS = ("pokemon", "active", "hp", "choice_indices")
MOVE_INDICES = 164  # policy indices 0-163 are moves, 164-314 species


def random_policy(seed=0):
    rng = numpy.random.default_rng(seed)

    def policy(batch, mask):
        counts = mask.sum(axis=1)
        return (rng.random(len(counts)) * counts).astype(numpy.int64)

    return policy


def attack_policy(seed=0):
    """A random legal move when there is one (policy indices below 164 name
    moves), else a random legal choice: an example that reads the batch."""
    rng = numpy.random.default_rng(seed)

    def policy(batch, mask):
        moves = (batch["choice_indices"][:, 0] < MOVE_INDICES) & mask
        weights = rng.random(mask.shape) * numpy.where(moves.any(axis=1, keepdims=True), moves, mask)
        return weights.argmax(axis=1)

    return policy


def load_policy(name, seed):
    if name == "random":
        return random_policy(seed)
    if name == "attack":
        return attack_policy(seed)
    if name.startswith("network="):
        from gen1_training.model import NetworkPolicy

        return NetworkPolicy(name.removeprefix("network="), seed=seed)
    where, sep, attr = name.rpartition(":")
    if not sep or not where or not attr:
        raise SystemExit(
            f"evaluate: --policy {name!r}: expected random, attack, module:function or file.py:function"
        )
    if where.endswith(".py"):
        spec = importlib.util.spec_from_file_location(os.path.basename(where)[:-3], where)
        if spec is None or not os.path.isfile(where):
            raise SystemExit(f"evaluate: --policy: no file {where}")
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
    else:
        module = importlib.import_module(where)
    try:
        return getattr(module, attr)
    except AttributeError:
        raise SystemExit(f"evaluate: --policy: {where} has no {attr}") from None


class Interrupted(KeyboardInterrupt):
    """Ctrl-C during evaluate(), carrying the (wins, losses, draws, updates)
    of the battles finished before it."""

    def __init__(self, tally):
        super().__init__()
        self.tally = tally


def evaluate(policy, opponent, battles, seed=0, size=256, threads=0, progress=None):
    """(wins, losses, draws, updates) of the policy as player 1 in `battles`
    seeded battles against the built-in player `opponent`. Ctrl-C raises
    Interrupted with the figures of the battles finished so far."""
    size = max(1, min(size, battles))
    # Slot i counts its first want[i] battles: battles in all, spread evenly.
    want = numpy.full(size, battles // size)
    want[: battles % size] += 1
    stepper = zodizadive.BattleStepper(size, threads=threads, opponent=opponent)
    stepper.reset(seed)
    batch = {k: getattr(stepper, k) for k in BATCH_KEYS}
    mask = stepper.mask[:, 0]
    played = numpy.zeros(size, numpy.int64)
    tally = numpy.zeros(3, numpy.int64)  # wins, losses, draws
    updates = 0
    try:
        while (played < want).any():
            actions = numpy.asarray(policy(batch, mask))
            # A cast would truncate 0.9 to place 0 and report a win rate anyway.
            if not numpy.issubdtype(actions.dtype, numpy.integer):
                raise TypeError(f"the policy returned actions of dtype {actions.dtype}; places are integers")
            actions = actions.astype(numpy.int64).reshape(size)
            counting = played < want
            stepper.step(actions)
            updates += int(counting.sum())
            ended = stepper.done & counting
            if ended.any():
                kinds = stepper.result[ended] & 15
                tally += [(kinds == 1).sum(), (kinds == 2).sum(), ((kinds != 1) & (kinds != 2)).sum()]
                played += ended
                if progress:
                    progress(int(tally.sum()), battles)
    except KeyboardInterrupt:
        # A step interrupted part-way counts nothing of it: the tally holds
        # only battles whose end was seen.
        raise Interrupted((*map(int, tally), updates)) from None
    return (*map(int, tally), updates)


def report(opponent, wins, losses, draws, updates, seconds, suffix=""):
    n = wins + losses + draws
    if n == 0:
        print(f"vs {opponent:<8} no battle finished ({seconds:.1f} s){suffix}")
        return
    low, high = wilson(wins, n)
    print(
        f"vs {opponent:<8} win rate {wins / n:.3f}  95% interval [{low:.3f}, {high:.3f}]  "
        f"({wins} won, {losses} lost, {draws} drawn; {updates / n:.1f} updates a battle, "
        f"{seconds:.1f} s){suffix}"
    )


def main(argv=None):
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.ArgumentDefaultsHelpFormatter
    )
    parser.add_argument(
        "--policy",
        default="random",
        help="random, attack, module:function or file.py:function",
    )
    parser.add_argument(
        "--opponent",
        # Those that play without options (network needs its weight file).
        default=",".join(
            n for n in zodizadive.BuiltinPlayer.names() if all(zodizadive.BuiltinPlayer.options(n).values())
        ),
        help="built-in players, comma-separated",
    )
    parser.add_argument("-n", "--battles", type=int, default=1000, help="battles per opponent")
    parser.add_argument("-s", "--seed", type=int, default=0, help="seed of the battles")
    parser.add_argument("--size", type=int, default=256, help="battles stepped at once")
    parser.add_argument(
        "--threads", type=int, default=0, help="stepping threads; 0 means one per core this process may use"
    )
    args = parser.parse_args(argv)
    if args.battles < 1:
        parser.error("--battles must be at least 1")
    if args.size < 1:
        parser.error("--size must be at least 1")
    if args.threads < 0:
        parser.error("--threads must be 0 or more")
    if args.seed < 0:
        parser.error("--seed must be 0 or more")
    # Opponents are split at commas, so each takes its options as
    # KIND:NAME=VALUE with one option (several: tools/tournament.py).
    opponents = [o for o in args.opponent.split(",") if o]
    for o in opponents:
        try:
            zodizadive.BuiltinPlayer(o)
        except ValueError as e:
            unknown = str(e).startswith("unknown player")
            parser.error(f"{'unknown ' if unknown else ''}opponent {o!r}: {e}")
    policy = load_policy(args.policy, args.seed)

    print(f"policy {args.policy} as player 1, {args.battles} battles per opponent, seed {args.seed}")
    for opponent in opponents:
        start = time.perf_counter()
        show = None
        if sys.stderr.isatty():

            def show(done, total):
                print(f"\r  {opponent}: {done}/{total} battles", end="", file=sys.stderr, flush=True)  # noqa: B023 (used within the iteration)

        try:
            figures = evaluate(policy, opponent, args.battles, args.seed, args.size, args.threads, show)
        except (TypeError, ValueError) as e:
            parser.exit(1, f"{parser.prog}: policy {args.policy}: {e}\n")
        except Interrupted as stop:
            if show:
                print(file=sys.stderr)
            done = sum(stop.tally[:3])
            report(
                opponent,
                *stop.tally,
                time.perf_counter() - start,
                f"  interrupted after {done} of {args.battles} battles",
            )
            return 130
        if show:
            print(file=sys.stderr)
        report(opponent, *figures, time.perf_counter() - start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
