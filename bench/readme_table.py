"""The README's benchmark table, from one run of the Python benchmarks on
this machine: runs each with its defaults, in turn and each in a process of
its own, and prints the machine, its load before and after (uptime) and the
table in Markdown, every figure one this command measured.

    .venv/bin/python bench/readme_table.py

The native benchmarks (engine updates, search iterations) and the search
self-play benchmark have commands of their own in bench/README.md.
"""

import argparse
import importlib
import multiprocessing
import os
import subprocess

from timing import machine  # first: BLAS to one thread


def run(name, argv):
    """bench_<name>.main(argv)'s figures; called in a fresh process."""
    return importlib.import_module(f"bench_{name}").main(argv)


def in_own_process(name, argv):
    # Each benchmark in a new interpreter, as its own command runs it: one
    # that leaves the heap fragmented (the encoder's kept results) would
    # otherwise slow the next one's allocations and move its figures.
    with multiprocessing.get_context("spawn").Pool(1) as pool:
        return pool.apply(run, (name, argv))


def uptime():
    try:
        return subprocess.run(["uptime"], capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "load average " + " ".join(f"{x:.2f}" for x in os.getloadavg())


def main(argv=None):
    argparse.ArgumentParser(description=__doc__.split("\n\n")[0]).parse_args(argv)
    before = uptime()
    print(machine())
    figures = {}
    for name in ("read", "encode", "sample", "build", "index", "write"):
        print(f"--- bench_{name}.py", flush=True)
        figures[name] = in_own_process(name, ["--every", "4"] if name == "sample" else [])
    after = uptime()
    r, e, s, b, i, w = (figures[k] for k in ("read", "encode", "sample", "build", "index", "write"))
    cmd = "`.venv/bin/python bench/bench_{}.py`".format
    rows = [
        (
            "`read_battle_data` against Python `f.read()` + slicing, 100 MB",
            f"{r['ratio']:.2f}x the speed ({r['rate']:.0f} MB/s)",
            "at least 0.5x",
            cmd("read"),
        ),
        (
            "`EncodedBattleFrames.from_bytes` against `BattleFrames.from_bytes`, results dropped",
            f"{e['dropped']:.2f}x the time ({e['encoded'] / 1e6:.2f} M frames/s)",
            "at most 1.5x",
            cmd("encode"),
        ),
        (
            "the least that ratio can be here: replaying, then writing every byte of the encoded arrays once",
            f"{e['bound']:.2f}x the time",
            "",
            cmd("encode"),
        ),
        ("the same, results kept (fresh memory)", f"{e['kept']:.2f}x the time", "", cmd("encode")),
        (
            "`sample`, one thread, batches of 1024 rows: cost per frame against `from_bytes`'s",
            f"{s['ratio']:.2f}x ({s['one'] / 1e3:.0f} k frames/s)",
            "at most 4x",
            cmd("sample"),
        ),
        (
            "the same with `keep_states(every=4)` (states kept by untimed passes first, "
            f"{s['state_mb']:.0f} MB)",
            f"{s['kept_ratio']:.2f}x ({s['kept'] / 1e3:.0f} k frames/s)",
            "at most 4x",
            "`.venv/bin/python bench/bench_sample.py --every 4`",
        ),
        (
            f"`sample`, {s['threads']} threads (the allowed cores) against one",
            f"{s['scaling']:.2f}x",
            f"at least {0.8 * s['threads']:.1f}x (0.8 x cores)",
            cmd("sample"),
        ),
        (
            "`read_build_trajectories`, one thread, against NumPy filling the same arrays",
            f"{b['one']:.2f}x the time",
            "at most 1.5x",
            cmd("build"),
        ),
        (
            "`SampleIndexer.get` on a 1 GB file against reading it once",
            f"{i['ratio']:.2f}x the time",
            "at most 1.2x",
            cmd("index"),
        ),
        (
            f"writer tool, {w['megabytes']:.0f} MB of battles",
            f"{w['seconds']:.2f} s",
            "a few seconds",
            cmd("write"),
        ),
    ]
    print()
    print(f"Measured by `.venv/bin/python bench/readme_table.py` on {machine()[len('machine: ') :]}.")
    print(f"Before: `{before}`; after: `{after}`.")
    print()
    print("| what | figure | goal | command |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
