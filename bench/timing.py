"""Shared timing for the benchmarks: the best of several runs, since the
machines are shared and noisy."""
import time


def best(fn, runs):
    """The shortest of `runs` timings of fn(), in seconds."""
    fastest = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        fastest = min(fastest, time.perf_counter() - t)
    return fastest
