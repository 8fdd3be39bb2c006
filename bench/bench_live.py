"""Live battles: BattleStepper steps per second with random choices and every
observation written, on one thread and on one thread per allowed core, and
the cost of one LiveBattle.update called from Python.

Goals: at least 100,000 battle steps/s per core; scaling at least 0.8 x
cores; one update a few microseconds.

Baselines measured in the same run: NumPy writing the batch's observation
arrays once (the bytes every step must write, about 11.5 KB a battle), and a
Python loop calling a LiveBattle property instead of update.
"""
import os

for _var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_var] = "1"  # BLAS threads spin after import and steal the cores measured

import argparse  # noqa: E402
import platform  # noqa: E402
import random  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

import numpy  # noqa: E402

sys.path.insert(0, os.path.dirname(__file__))
import zodizadive  # noqa: E402
from timing import best  # noqa: E402

OBSERVATION = ("pokemon", "active", "hp", "choice_indices", "choices", "mask", "counts")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def stepper_rate(threads, per_thread, steps, repeats):
    """Best battle steps/s of a stepper of threads x per_thread battles, with
    random legal choices for both players."""
    stepper = zodizadive.BattleStepper(threads * per_thread, threads=threads)
    stepper.reset(seed=threads)
    # Uniform draws made ahead, so that the timing is the stepper's rather than
    # NumPy's generator on the calling thread; a step's actions are a draw
    # times the current counts.
    rng = numpy.random.default_rng(0)
    draws = rng.random((16,) + stepper.counts.shape)
    counts = stepper.counts
    scaled = numpy.empty(counts.shape)

    def run():
        for i in range(steps):
            numpy.multiply(draws[i % len(draws)], counts, out=scaled)
            stepper.step(scaled.astype(numpy.int64))

    run()  # warm: pages touched, battles past their first turns
    cpu = time.process_time()
    wall = best(run, repeats)
    cpu = (time.process_time() - cpu) / repeats  # every thread's, polling included
    return stepper.size * steps / wall, stepper.size * steps / cpu, stepper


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
                    for c1, c2 in moves:
                        b.turn
            fastest = min(fastest, time.perf_counter() - t)
        return fastest / total

    return timed(True), timed(False), total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--per-thread", type=int, default=1024, help="battles per thread")
    parser.add_argument("--steps", type=int, default=100, help="steps per timing")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--threads", type=int, default=0,
                        help="threads of the scaling run (default: the cores this process may use)")
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    threads = args.threads or cores
    print(f"machine: {platform.node()}, {cpu_model()}, {os.cpu_count()} cores, "
          f"{cores} allowed; load average {os.getloadavg()[0]:.1f}")

    one, one_cpu, stepper = stepper_rate(1, args.per_thread, args.steps, args.repeats)
    fill = write_rate(stepper, args.steps, args.repeats)
    row = sum(getattr(stepper, n)[0].nbytes for n in OBSERVATION)
    print(f"stepper, 1 thread, {args.per_thread} battles: {one:,.0f} steps/s "
          f"({row / 1000:.1f} KB written per step; NumPy writing the same arrays: {fill:,.0f} rows/s, "
          f"stepper time x{fill / one:.1f} of it) — goal 100,000/s per core: "
          f"{'met' if one >= 100_000 else 'NOT met'}")
    many, many_cpu, _ = stepper_rate(threads, args.per_thread, args.steps, args.repeats)
    scaling = many / one
    print(f"stepper, {threads} threads, {threads * args.per_thread} battles: {many:,.0f} steps/s "
          f"({many / threads:,.0f} per thread); scaling x{scaling:.2f} of 1 thread — goal "
          f"x{0.8 * threads:.1f}: {'met' if scaling >= 0.8 * threads else 'NOT met'}")
    # On a machine that other work keeps busy the wall-clock scaling says more
    # about the machine than the stepper: steps per second of CPU time used
    # shows whether the threads themselves lost anything.
    print(f"  per CPU-second: {one_cpu:,.0f} steps on 1 thread, {many_cpu:,.0f} on {threads} "
          f"(x{many_cpu / one_cpu:.2f}); load average now {os.getloadavg()[0]:.1f}")

    update, loop, total = update_cost(200, args.repeats)
    print(f"LiveBattle.update from Python: {update * 1e6:.2f} us per update over {total} updates "
          f"(a property read in the same loop: {loop * 1e6:.2f} us)")


if __name__ == "__main__":
    main()
