"""Live battles: BattleStepper steps per second with random choices and every
observation written, on 1, 2, 4, ... threads up to one per allowed core with
the same battles per thread, and the cost of one LiveBattle.update called
from Python.

Goals: at least 100,000 battle steps/s per core; scaling at least 0.8 x
cores; one update a few microseconds.

Baselines measured in the same run: the one-thread stepper for the scaling;
NumPy writing the batch's observation arrays once (the bytes every step must
write, about 11.6 KB a battle); one one-thread stepper per core driven at once
from Python threads (the machine's ceiling with no hand-off between threads);
a Python loop calling a LiveBattle property instead of update.
"""

import argparse
import os
import platform
import random
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import numpy  # noqa: E402
from timing import best, cores, cpu_model  # first: it limits BLAS to one thread before NumPy loads

import zodizadive  # noqa: E402

OBSERVATION = ("pokemon", "active", "hp", "choice_indices", "choices", "mask", "counts")


class Timed:
    """A stepper of threads x per_thread battles and a loop of `steps` steps
    with random legal choices for both players."""

    def __init__(self, threads, per_thread, steps):
        self.stepper = zodizadive.BattleStepper(threads * per_thread, threads=threads)
        self.stepper.reset(seed=threads)
        self.steps = steps
        # Uniform draws made ahead and one preallocated action array, so that
        # the calling thread's share of a step is a single NumPy pass (no
        # generator, no allocation): a step's actions are a draw times the
        # current counts, truncated.
        rng = numpy.random.default_rng(0)
        self.draws = rng.random((16,) + self.stepper.counts.shape)
        self.actions = numpy.empty(self.stepper.counts.shape, numpy.int64)
        self.run()  # warm: pages touched, battles past their first turns

    def run(self):
        stepper, draws, counts, actions = self.stepper, self.draws, self.stepper.counts, self.actions
        for i in range(self.steps):
            numpy.multiply(draws[i % len(draws)], counts, out=actions, casting="unsafe")
            stepper.step(actions)

    def time(self):
        """(wall seconds, CPU seconds of every thread, polling included) of one run."""
        wall, cpu = time.perf_counter(), time.process_time()
        self.run()
        return time.perf_counter() - wall, time.process_time() - cpu


def rates(timed, repeats):
    """Best battle steps/s of each Timed, by wall clock and by CPU time, the
    runs interleaved so that a busy minute on the machine falls on all of them."""
    wall = [float("inf")] * len(timed)
    cpu = [float("inf")] * len(timed)
    for _ in range(repeats):
        for k, t in enumerate(timed):
            w, c = t.time()
            wall[k], cpu[k] = min(wall[k], w), min(cpu[k], c)
    work = [t.stepper.size * t.steps for t in timed]
    return [n / w for n, w in zip(work, wall)], [n / c for n, c in zip(work, cpu)]


def independent_rate(count, per_thread, steps, repeats):
    """Steps/s of `count` one-thread steppers driven at once from as many
    Python threads: the machine's ceiling for the work with no hand-off
    between threads (the step releases the interpreter lock)."""
    timed = [Timed(1, per_thread, steps) for _ in range(count)]
    fastest = float("inf")
    for _ in range(repeats):
        barrier = threading.Barrier(count + 1)

        def go(t):
            barrier.wait()  # noqa: B023 (the threads are joined within the iteration)
            t.run()

        pool = [threading.Thread(target=go, args=(t,)) for t in timed]
        for th in pool:
            th.start()
        start = time.perf_counter()
        barrier.wait()
        for th in pool:
            th.join()
        fastest = min(fastest, time.perf_counter() - start)
    return count * per_thread * steps / fastest


def thread_counts(cores):
    counts, n = [], 1
    while n < cores:
        counts.append(n)
        n *= 2
    return counts + [cores]


def write_rate(stepper, steps, repeats):
    """Battle rows/s of NumPy writing the observation arrays once per step."""
    arrays = [getattr(stepper, name) for name in OBSERVATION]

    def run():
        for i in range(steps):
            for a in arrays:
                a.fill(i & 1)

    return stepper.size * steps / best(run, repeats)


def update_cost(battles, repeats):
    """Seconds per LiveBattle.update replaying random battles, and per call of
    a property in the same loop."""
    rng = random.Random(0)
    games = []
    for seed in range(battles):
        b = zodizadive.LiveBattle.random(seed)
        moves = []
        while not b.finished:
            moves.append((rng.choice(b.choices(0)), rng.choice(b.choices(1))))
            b.update(*moves[-1])
        games.append((seed, moves))
    total = sum(len(m) for _, m in games)

    def timed(call_update):
        fastest = float("inf")
        for _ in range(repeats):
            fresh = [(zodizadive.LiveBattle.random(seed), moves) for seed, moves in games]
            t = time.perf_counter()
            if call_update:
                for b, moves in fresh:
                    update = b.update
                    for c1, c2 in moves:
                        update(c1, c2)
            else:
                for b, moves in fresh:
                    for _ in moves:
                        b.turn  # noqa: B018 (the property read is what is timed)
            fastest = min(fastest, time.perf_counter() - t)
        return fastest / total

    return timed(True), timed(False), total


def load():
    return "load average " + ", ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--per-thread",
        type=int,
        default=1024,
        help="battles per thread, the same for every thread count (default 1024)",
    )
    parser.add_argument("--steps", type=int, default=100, help="steps per timing")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument(
        "--threads",
        type=int,
        default=0,
        help="most threads of the scaling run (default: the cores this process may use)",
    )
    args = parser.parse_args()
    usable = cores()
    threads = args.threads or usable
    print(
        f"machine: {platform.node()}, {cpu_model()}, {os.cpu_count()} cores, "
        f"{usable} allowed ({sorted(os.sched_getaffinity(0))}); {load()}"
    )
    print(
        f"{args.per_thread} battles per thread, {args.steps} steps per timing, "
        f"best of {args.repeats} interleaved timings"
    )

    counts = thread_counts(threads)
    timed = [Timed(n, args.per_thread, args.steps) for n in counts]
    wall, cpu = rates(timed, args.repeats)
    one = wall[0]
    fill = write_rate(timed[0].stepper, args.steps, args.repeats)
    row = sum(getattr(timed[0].stepper, n)[0].nbytes for n in OBSERVATION)
    print(
        f"stepper, 1 thread: {one:,.0f} steps/s, {args.per_thread / one * 1e3:.2f} ms a step "
        f"({row / 1000:.1f} KB written per battle step; NumPy writing the same arrays: "
        f"{fill:,.0f} rows/s, stepper time x{fill / one:.1f} of it) — goal 100,000/s per core: "
        f"{'met' if one >= 100_000 else 'NOT met'}"
    )
    # Steps per CPU-second (every thread's, polling included) show whether
    # the threads lost time to the hand-off or to the machine: on a machine
    # other work keeps busy the wall-clock scaling says as much about it.
    for n, w, c in zip(counts[1:], wall[1:], cpu[1:]):
        goal = 0.8 * n
        print(
            f"stepper, {n} threads, {n * args.per_thread} battles: {w:,.0f} steps/s "
            f"({w / n:,.0f} per thread, {n * args.per_thread / w * 1e3:.2f} ms a step); "
            f"x{w / one:.2f} of 1 thread — goal x{goal:.1f}: {'met' if w / one >= goal else 'NOT met'}; "
            f"per CPU-second x{c / cpu[0]:.2f}"
        )
    alone = independent_rate(threads, args.per_thread, args.steps, args.repeats)
    print(
        f"reference: {threads} one-thread steppers stepped at once from {threads} Python threads: "
        f"{alone:,.0f} steps/s, x{alone / one:.2f} of 1 thread; {load()}"
    )

    update, loop, total = update_cost(200, args.repeats)
    print(
        f"LiveBattle.update from Python: {update * 1e6:.2f} us per update over {total} updates "
        f"(a property read in the same loop: {loop * 1e6:.2f} us)"
    )


if __name__ == "__main__":
    main()
