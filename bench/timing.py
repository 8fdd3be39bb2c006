"""Shared setup and timing for the benchmarks. Import it before NumPy or the
module: it limits the BLAS libraries to one thread (their idle threads spin
after import and take the cores being measured)."""

import os

for _name in (
    "OPENBLAS_NUM_THREADS",
    "OMP_NUM_THREADS",
    "MKL_NUM_THREADS",
    "BLIS_NUM_THREADS",
    "VECLIB_MAXIMUM_THREADS",
    "NUMEXPR_NUM_THREADS",
):
    os.environ[_name] = "1"

import platform  # noqa: E402
import time  # noqa: E402


def best(fn, runs, warmup=0):
    """The shortest of `runs` timings of fn(), in seconds, after `warmup`
    untimed calls (for one that should see the allocator settled)."""
    for _ in range(warmup):
        fn()
    fastest = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        fastest = min(fastest, time.perf_counter() - t)
    return fastest


def cores():
    """The cores this process may run on (a container or taskset limit counts)."""
    return len(os.sched_getaffinity(0))


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def machine():
    """One line naming the machine, the cores allowed and the load right now."""
    load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    return f"machine: {cpu_model()}, {os.cpu_count()} logical cores, {cores()} allowed, load average {load}"
