"""The replay page: time to replay and write a 100-turn battle, and the page's
size for a 1,000-turn one.

The 100-turn battle comes from the writer tool; the time is compared with
`BattleFrames.from_bytes` of the same record (the native replay alone), in
the same run. The 1,000-turn battle is a live battle in which both players
switch whenever they can, so that it runs to the engine's turn limit. Both
are also made without the engine's event trace (as with an engine library
that has none), the page's cost before the trace named what happened.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

from timing import best, machine  # first: BLAS to one thread

import zodizadive  # noqa: E402
from gen1_training.view import engine, replay, replay_page  # noqa: E402


def record_of_length(turns, directory):
    path = os.path.join(directory, "b.data")
    exe = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")
    subprocess.run([exe, "-q", "-n", "200", "-s", "3", "-o", path], check=True)
    records = zodizadive.read_battle_data(path)
    return min(records, key=lambda r: abs(r[1] - turns))


def long_battle(turns, seed=1):
    rng = random.Random(seed)
    battle = zodizadive.LiveBattle.random(seed)
    while not battle.finished and battle.turn < turns:
        picks = []
        for p in (0, 1):
            choices = battle.choices(p)
            switches = [c for c in choices if c & 3 == 2]
            picks.append(rng.choice(switches or choices))
        battle.update(*picks)
    return battle.record()


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    print(machine())
    with tempfile.TemporaryDirectory() as d:
        data, n = record_of_length(100, d)
    native = best(lambda: zodizadive.BattleFrames.from_bytes(data, n), args.runs, warmup=1)
    page = best(lambda: replay_page(replay(data, n), "bench"), args.runs, warmup=1)
    long = long_battle(1000)
    turns = int.from_bytes(long[4:6], "little")
    size = len(replay_page(replay(long), "bench").encode())
    traced = engine.has_trace
    engine.has_trace = lambda: False
    plain = best(lambda: replay_page(replay(data, n), "bench"), args.runs, warmup=1)
    plain_size = len(replay_page(replay(long), "bench").encode())
    engine.has_trace = traced
    print(
        f"{n}-turn battle: page in {page * 1000:.1f} ms, {page / native:.0f}x the native replay alone"
        f" ({plain * 1000:.1f} ms without the trace)"
    )
    print(f"{turns}-turn battle: page of {size / 1000:.0f} kB ({plain_size / 1000:.0f} kB without the trace)")


if __name__ == "__main__":
    main()
