"""Sampler throughput: frames per second with 1 thread and with one thread
per allowed core, on records of about 100 turns, against what
EncodedBattleFrames.from_bytes spends per frame on the same records in the
same run (every record replayed whole, results dropped), and the scaling
ratio. One thread fills a buffer of 1024 rows, the batch of the README's
training loop, as a training step would; the threads fill 1024 rows each.

Goals: one thread's cost per frame at most 4x from_bytes' cost per frame;
scaling at least 0.8 x the allowed cores.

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

from timing import best as best_of  # first: BLAS to one thread
from timing import cores, cpu_model, machine

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "helpers"))
from battle_files import write_battles  # noqa: E402

import zodizadive  # noqa: E402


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
        n = cores()
        steps = [m << k for k in range(n.bit_length()) for m in (2, 3)]
        counts = [1] + [s // 2 for s in steps if s // 2 < n] + [n]
    else:
        counts = [int(t) for t in arg.split(",")]
    if not counts or min(counts) < 1:
        raise SystemExit("--sweep: thread counts must be positive")
    return sorted(set(counts) | {1})


def from_bytes_per_frame(records, repeats):
    """Seconds per frame of EncodedBattleFrames.from_bytes over whole records."""
    frames = sum(n for _, n in records)

    def replay():
        for record, n in records:
            zodizadive.EncodedBattleFrames.from_bytes(record, n)

    # Warmed: the allocator settles on the memory one record's arrays need.
    return best_of(replay, repeats, warmup=1) / frames


def sweep(ix, counts, per_thread, repeats):
    """Best frames/s per thread count, each buffer sized to give every thread
    `per_thread` rows, and the repeats taken round-robin over the counts."""
    best = {t: 0.0 for t in counts}
    for _ in range(repeats):
        for t in counts:
            best[t] = max(best[t], rate(ix, t, per_thread * t, 1))
    return best


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=2000)
    ap.add_argument(
        "--rows",
        type=int,
        help="rows for 1 thread (default 1024, that many per thread for the threads); with --sweep, rows per "
        "thread (default 8000)",
    )
    ap.add_argument(
        "--threads",
        type=int,
        default=cores(),
        help="threads of the second measure (default: the cores this process may use)",
    )
    ap.add_argument("--repeats", type=int, default=7)
    ap.add_argument("--sweep", help="thread counts, e.g. 1,2,4,8, or auto")
    ap.add_argument("--csv", help="with --sweep: write the figures here")
    ap.add_argument("--note", help="with --csv: a remark on the machine, kept in the file")
    ap.add_argument(
        "--every",
        type=int,
        default=0,
        help="also measure 1 thread with SampleIndexer.keep_states(every=EVERY) "
        "(states kept by untimed passes first)",
    )
    ap.add_argument("--max-mb", type=int, default=1024, help="with --every: the states' budget in MB")
    ap.add_argument(
        "--reuse", action="store_true", help="refilling one buffer, against clear() and sample timed together"
    )
    args = ap.parse_args(argv)
    if args.csv and not args.sweep:
        ap.error("--csv needs --sweep")
    with tempfile.TemporaryDirectory() as tmp:
        path = write_battles(os.path.join(tmp, "battles.bin"), args.battles, 1)
        ix = zodizadive.SampleIndexer()
        entry = ix.get(path)
        turns = sum(n for _, n in entry) / len(entry)
        print(machine())
        print(f"records: {len(entry)}, mean {turns:.0f} turns")
        if args.sweep:
            counts = sweep_counts(args.sweep)
            per_thread = args.rows or 8000
            best = sweep(ix, counts, per_thread, args.repeats)
            report_sweep(args, best, len(entry), turns, per_thread)
            return
        rows = args.rows or 1024
        if args.reuse:
            reuse_report(ix, rows, args.repeats)
            return
        records = zodizadive.read_battle_data(path)
        # from_bytes first: once the sampler's buffers have come and gone the
        # allocator hands each record's arrays other, colder memory, which a
        # loop that only replays records never sees (see bench_encode.py).
        encode = from_bytes_per_frame(records, args.repeats)
        # Interleaved, so that a noisy spell spreads over both.
        one = many = 0.0
        for _ in range(args.repeats):
            one = max(one, rate(ix, 1, rows, 1))
            many = max(many, rate(ix, args.threads, rows * args.threads, 1))
        kept = 0.0
        if args.every:
            ix.keep_states(every=args.every, max_bytes=args.max_mb << 20)
            # Untimed: the states are kept while the records are drawn, then
            # one thread draws for a while, as a training loop that has run
            # some steps (the states and records it reads move to its core).
            for _ in range(3):
                rate(ix, cores(), 40000, 1)
            rate(ix, 1, rows, 10)
            for _ in range(args.repeats):
                kept = max(kept, rate(ix, 1, rows, 1))
            state_mb = ix.state_bytes() / (1 << 20)
    ratio = 1 / one / encode
    print(f"from_bytes, whole records: {1 / encode:10.0f} frames/s ({encode * 1e6:.2f} us a frame)")
    print(f"sample, 1 thread:          {one:10.0f} frames/s ({1e6 / one:.2f} us a frame)")
    print(f"sample, {args.threads:2d} threads:        {many:10.0f} frames/s")
    print(f"cost per frame, sample 1 thread / from_bytes: {ratio:.2f} x  (goal <= 4)")
    print(f"scaling, {args.threads} threads / 1: {many / one:.2f} x  (goal >= {0.8 * args.threads:.1f})")
    if args.every:
        print(
            f"sample, 1 thread, states every {args.every} turns ({state_mb:.0f} MB kept): "
            f"{kept:10.0f} frames/s; cost per frame / from_bytes: {1 / kept / encode:.2f} x  (goal <= 4)"
        )
    figures = {
        "one": one,
        "many": many,
        "threads": args.threads,
        "ratio": ratio,
        "scaling": many / one,
        "encode": 1 / encode,
    }
    if args.every:
        figures.update(kept=kept, kept_ratio=1 / kept / encode, state_mb=state_mb)
    return figures


def reuse_report(ix, rows, repeats):
    print(machine())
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
            f.write(
                f"# machine: {cpu_model()}, {os.cpu_count()} logical cores, {cores()} allowed, "
                f"{platform.system()}\n"
            )
            if args.note:
                f.write(f"# note: {args.note}\n")
            f.write(
                f"# run: {records} records of about {turns:.0f} turns, {per_thread} frames per "
                f"thread per run, best of {args.repeats}\n"
            )
            f.write("threads,frames_per_s,speedup\n")
            for t, r in best.items():
                f.write(f"{t},{r:.0f},{r / one:.3f}\n")
        print(f"wrote {args.csv}")


if __name__ == "__main__":
    main()
