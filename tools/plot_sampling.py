"""Plot sampler throughput against threads from a bench/bench_sample.py sweep.

    .venv/bin/python bench/bench_sample.py --sweep auto --repeats 5 --csv docs/sampling.csv
    .venv/bin/python tools/plot_sampling.py [--csv docs/sampling.csv] [--out docs/sampling.png]

Two panels: frames per second, and the speedup over one thread beside the
ideal linear line. The machine named in the CSV's comment lines goes in the
subtitle. An --out ending in .svg skips the PNG step (which needs rsvg-convert).
"""

from __future__ import annotations

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen1_training import svgdraw  # noqa: E402

INK = "#1f2933"
GREY = "#6b7280"
GRID = "#e3e6ea"
MEASURED = "#2458c8"
IDEAL = "#9aa1ab"
GOAL = "#e08a1e"


def read(path: str):
    """({comment key: text}, [(threads, frames/s, speedup)]) from a sweep CSV."""
    notes, rows = {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if line.startswith("#"):
                key, _, text = line[1:].partition(":")
                notes[key.strip()] = text.strip()
            elif not line.startswith("threads"):
                t, r, s = line.split(",")
                rows.append((int(t), float(r), float(s)))
    if not rows:
        raise SystemExit(f"{path}: no measurements")
    return notes, sorted(rows)


def nice_step(span: float, ticks: int = 5) -> float:
    raw = span / ticks
    mag = 10 ** math.floor(math.log10(raw))
    for m in (1, 2, 2.5, 5, 10):
        if m * mag >= raw:
            return m * mag
    return 10 * mag


def panel(svg, x, y, w, h, xs_max, ys_max, title, y_label, fmt_y):
    """Axes, grid and titles; returns the (tx, ty) data-to-pixel maps."""
    left, bottom = 78, 50
    px, py, pw, ph = x + left, y + 40, w - left - 16, h - 40 - bottom
    xstep = nice_step(xs_max, 8) if xs_max > 8 else 1
    ystep = nice_step(ys_max)
    xmax = math.ceil(xs_max / xstep) * xstep
    ymax = math.ceil(ys_max * 1.02 / ystep) * ystep

    def tx(v):
        return px + pw * v / xmax

    def ty(v):
        return py + ph - ph * v / ymax

    svg.text(x, y + 20, title, size=19, fill=INK, weight="bold")
    v = 0.0
    while v <= ymax + 1e-9:
        svg.line(px, ty(v), px + pw, ty(v), stroke=GRID, width=1)
        svg.text(px - 8, ty(v) + 5, fmt_y(v), size=14, fill=GREY, anchor="end")
        v += ystep
    v = 0.0
    while v <= xmax + 1e-9:
        svg.line(tx(v), py + ph, tx(v), py + ph + 5, stroke=GREY, width=1)
        svg.text(tx(v), py + ph + 22, f"{v:g}", size=14, fill=GREY, anchor="middle")
        v += xstep
    svg.line(px, py + ph, px + pw, py + ph, stroke=INK, width=1.2)
    svg.line(px, py, px, py + ph, stroke=INK, width=1.2)
    svg.text(px + pw / 2, py + ph + 44, "worker threads", size=15, fill=INK, anchor="middle")
    svg.text(
        x + 16,
        py + ph / 2,
        y_label,
        size=15,
        fill=INK,
        anchor="middle",
        transform=f"rotate(-90 {x + 16} {py + ph / 2:.1f})",
    )
    return tx, ty


def legend(svg, x, y, entries):
    for n, (name, colour, dash) in enumerate(entries):
        ly = y + 22 * n
        svg.line(x, ly, x + 28, ly, stroke=colour, width=2.5, stroke_dasharray=dash)
        svg.text(x + 36, ly + 5, name, size=14, fill=INK)


def render(notes, rows) -> str:
    width, height = 1400, 600
    svg = svgdraw.Svg(width, height)
    threads = [t for t, _, _ in rows]
    one = next((r for t, r, _ in rows if t == 1), rows[0][1] / rows[0][2])
    tmax = max(threads)
    svg.text(24, 40, "Sampler throughput against worker threads", size=26, fill=INK, weight="bold")
    sub = "measured on " + notes.get("machine", "an unnamed machine")
    if "note" in notes:
        sub += " (" + notes["note"] + ")"
    svg.text(24, 68, sub, size=16, fill=GREY)
    if "run" in notes:
        svg.text(24, 90, "zodizadive.sample into EncodedBattleFrames: " + notes["run"], size=16, fill=GREY)

    top, ph, pw = 110, height - 130, (width - 48 - 40) // 2
    # Frames per second, with one thread's rate times the thread count.
    tx, ty = panel(
        svg,
        24,
        top,
        pw,
        ph,
        tmax,
        max(max(r for _, r, _ in rows), one * tmax),
        "Frames per second",
        "frames/s (thousands)",
        lambda v: f"{v / 1000:g}",
    )
    svg.polyline([(tx(0), ty(0)), (tx(tmax), ty(one * tmax))], stroke=IDEAL, width=2, stroke_dasharray="7 6")
    svg.polyline([(tx(t), ty(r)) for t, r, _ in rows], stroke=MEASURED, width=3)
    for t, r, _ in rows:
        svg.circle(tx(t), ty(r), 5, MEASURED)
    t, r, _ = rows[-1]
    svg.text(
        tx(t) - 4,
        ty(r) - 14,
        f"{r / 1000:.0f}k frames/s",
        size=14,
        fill=MEASURED,
        anchor="end",
        weight="bold",
    )
    if len(rows) > 1:
        svg.text(
            tx(rows[0][0]) + 10,
            ty(rows[0][1]) + 18,
            f"{rows[0][1] / 1000:.0f}k",
            size=14,
            fill=MEASURED,
            weight="bold",
        )
    legend(
        svg,
        24 + 100,
        top + 62,
        [("measured (best of runs)", MEASURED, None), ("1 thread x threads", IDEAL, "7 6")],
    )

    # Speedup over one thread, against ideal and the 0.8 x threads goal.
    x2 = 24 + pw + 40
    tx, ty = panel(
        svg, x2, top, pw, ph, tmax, tmax, "Speedup over 1 thread", "speedup (x)", lambda v: f"{v:g}"
    )
    svg.polyline([(tx(0), ty(0)), (tx(tmax), ty(tmax))], stroke=IDEAL, width=2, stroke_dasharray="7 6")
    svg.polyline([(tx(0), ty(0)), (tx(tmax), ty(0.8 * tmax))], stroke=GOAL, width=2, stroke_dasharray="2 5")
    svg.polyline([(tx(t), ty(s)) for t, _, s in rows], stroke=MEASURED, width=3)
    for t, _, s in rows:
        svg.circle(tx(t), ty(s), 5, MEASURED)
        if t > 1:
            svg.text(tx(t) + 8, ty(s) + 20, f"{s:.1f}", size=13, fill=MEASURED)
    legend(
        svg,
        x2 + 100,
        top + 62,
        [
            ("measured", MEASURED, None),
            ("ideal (linear)", IDEAL, "7 6"),
            ("goal: 0.8 x threads", GOAL, "2 5"),
        ],
    )
    return svg.render()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument(
        "--csv", default="docs/sampling.csv", help="the sweep's figures (default docs/sampling.csv)"
    )
    ap.add_argument(
        "--out", default="docs/sampling.png", help="output file, .png or .svg (default docs/sampling.png)"
    )
    args = ap.parse_args(argv)
    notes, rows = read(args.csv)
    svgdraw.save(render(notes, rows), args.out)
    print(f"{args.out}: {len(rows)} thread counts from {args.csv}")


if __name__ == "__main__":
    main()
