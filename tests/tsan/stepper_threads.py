"""Steps the battle stepper on several threads, with and without each
built-in opponent, through resets and auto-resets, and two Python threads racing for
one stepper; meant to run under ThreadSanitizer against a thread-sanitized
build of the module (see scripts/test.sh)."""

import threading

import numpy

import zodizadive

rng = numpy.random.default_rng(0)
for threads, opponent, steps in ((4, None, 120), (3, "random", 120), (3, "greedy", 60), (2, "search", 4)):
    stepper = zodizadive.BattleStepper(24, threads=threads, opponent=opponent)
    width = 1 if opponent else 2
    for seed in (1, 2):
        stepper.reset(seed)
        for _ in range(steps):
            counts = stepper.counts[:, :width].astype(numpy.int64)
            actions = (rng.random(counts.shape) * counts).astype(numpy.int64)
            stepper.step(actions[:, 0] if opponent else actions)
    assert stepper.done.dtype == bool

# Two Python threads calling one stepper: one steps, the other is refused.
stepper = zodizadive.BattleStepper(64, threads=4)
stepper.reset(3)
refused = []


def hammer():
    for _ in range(50):
        try:
            stepper.step(numpy.zeros((64, 2), numpy.int64))
        except RuntimeError as e:
            refused.append(str(e))


workers = [threading.Thread(target=hammer) for _ in range(2)]
for w in workers:
    w.start()
for w in workers:
    w.join()
assert all("in use by another thread" in r for r in refused)
print("stepper threads: ok")
