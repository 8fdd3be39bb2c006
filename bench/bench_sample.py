"""Sampler throughput: frames per second with 1 thread and with one thread
per core, on records of about 100 turns, and the scaling ratio.

Goals: one thread at least 30,000 frames/s; scaling at least 0.8 x cores.

With --sweep 1,2,4,... (or --sweep auto: 1, 2, 3, 4, 6, 8, 12, ... below the
core count, and the core count) it measures each thread count instead, interleaving the
repeats so that a noisy spell spreads over all of them, prints frames/s and
the ratio to 1 thread, and with --csv writes them for tools/plot_sampling.py.

With --reuse it measures instead what refilling one buffer costs, 1 thread:
sample into the buffer as it is (each claimed row is overwritten whole)
against clear() then sample, timed together.
"""
import argparse
import os
import platform
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
import zodizadive  # noqa: E402
from battle_files import write_battles  # noqa: E402


def rate(ix, threads, rows, repeats, clear="untimed"):
    """Best frames/s; clear() before each run untimed, timed, or not at all ("no")."""
    buf = zodizadive.EncodedBattleFrames(rows)
    assert zodizadive.sample(buf, ix, threads, 10**6, 0) == rows  # the buffer is filled
    best = float("inf")
    for _ in range(repeats):
        if clear == "untimed":
            buf.clear()
        t = time.perf_counter()
        if clear == "timed":
            buf.clear()
        assert zodizadive.sample(buf, ix, threads, 10**6, 0) == rows
        best = min(best, time.perf_counter() - t)
    return rows / best


def sweep_counts(arg):
    if arg == "auto":
        cores = os.cpu_count() or 1
        steps = [m << n for n in range(cores.bit_length()) for m in (2, 3)]
        counts = [1] + [s // 2 for s in steps if s // 2 < cores] + [cores]
    else:
        counts = [int(t) for t in arg.split(",")]
    if not counts or min(counts) < 1:
        raise SystemExit("--sweep: thread counts must be positive")
    return sorted(set(counts) | {1})


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def sweep(ix, counts, per_thread, repeats):
    """Best frames/s per thread count, each buffer sized to give every thread
    `per_thread` rows, and the repeats taken round-robin over the counts."""
    best = {t: 0.0 for t in counts}
    for _ in range(repeats):
        for t in counts:
            best[t] = max(best[t], rate(ix, t, per_thread * t, 1))
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=2000)
    ap.add_argument("--rows", type=int,
                    help="rows for 1 thread (default 20000); with --sweep, rows per thread "
                         "(default 8000)")
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--sweep", help="thread counts, e.g. 1,2,4,8, or auto")
    ap.add_argument("--csv", help="with --sweep: write the figures here")
    ap.add_argument("--note", help="with --csv: a remark on the machine, kept in the file")
    ap.add_argument("--reuse", action="store_true",
                    help="refilling one buffer, against clear() and sample timed together")
    args = ap.parse_args()
    if args.csv and not args.sweep:
        ap.error("--csv needs --sweep")
    with tempfile.TemporaryDirectory() as tmp:
        path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1)
        ix = zodizadive.SampleIndexer()
        entry = ix.get(path)
        turns = sum(n for _, n in entry) / len(entry)
        print(f"records: {len(entry)}, mean {turns:.0f} turns")
        if args.sweep:
            counts = sweep_counts(args.sweep)
            per_thread = args.rows or 8000
            best = sweep(ix, counts, per_thread, args.repeats)
            report_sweep(args, best, len(entry), turns, per_thread)
            return
        rows = args.rows or 20000
        if args.reuse:
            reuse_report(ix, rows, args.repeats)
            return
        one = rate(ix, 1, rows, args.repeats)
        many = rate(ix, args.threads, rows * 4, args.repeats)
    print(f"1 thread:   {one:10.0f} frames/s  (goal >= 30000)")
    print(f"{args.threads} threads: {many:10.0f} frames/s")
    print(f"scaling: {many / one:.2f} x  (goal >= {0.8 * args.threads:.1f})")


def reuse_report(ix, rows, repeats):
    print(f"machine: {cpu_model()}")
    # Interleaved, so that a noisy spell spreads over both.
    cleared = reused = untimed = 0.0
    for _ in range(repeats):
        cleared = max(cleared, rate(ix, 1, rows, 1, "timed"))
        reused = max(reused, rate(ix, 1, rows, 1, "no"))
        untimed = max(untimed, rate(ix, 1, rows, 1, "untimed"))
    print(f"clear() + sample:      {cleared:10.0f} frames/s")
    print(f"sample, buffer reused: {reused:10.0f} frames/s  ({reused / cleared:.2f} x)")
    print(f"sample, clear untimed: {untimed:10.0f} frames/s  ({untimed / cleared:.2f} x)")


def report_sweep(args, best, records, turns, per_thread):
    one = best[1]
    print(f"{'threads':>7} {'frames/s':>12} {'x 1 thread':>10} {'per thread':>10}")
    for t, r in best.items():
        print(f"{t:7d} {r:12.0f} {r / one:10.2f} {r / one / t:10.2f}")
    if args.csv:
        with open(args.csv, "w") as f:
            f.write(f"# machine: {cpu_model()}, {os.cpu_count()} logical cores, {platform.system()}\n")
            if args.note:
                f.write(f"# note: {args.note}\n")
            f.write(f"# run: {records} records of about {turns:.0f} turns, {per_thread} frames per "
                    f"thread per run, best of {args.repeats}\n")
            f.write("threads,frames_per_s,speedup\n")
            for t, r in best.items():
                f.write(f"{t},{r:.0f},{r / one:.3f}\n")
        print(f"wrote {args.csv}")


if __name__ == "__main__":
    main()
