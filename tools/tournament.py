#!/usr/bin/env python3
"""Plays a round robin between players over seeded battles, both seatings,
and prints the win rates with 95% intervals and Elo ratings with theirs;
--picture draws them (.svg, or .png through rsvg-convert).

A player is a built-in player's spec (random, greedy, search,
search:iterations=4000,selector=rm, search-v1; see
`zodizadive-write-battles --list-players`) or a Python policy as
tools/evaluate.py names it (policy=NAME: random, attack, module:function or
file.py:function). LABEL=PLAYER gives a player a label of its own.

The rounds are gen1_training.tournament.round_robin; the same seed gives
the same table.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from evaluate import load_policy  # noqa: E402

from gen1_training import svgdraw  # noqa: E402
from gen1_training.tournament import round_robin  # noqa: E402


def parse_players(items, seed):
    players = {}
    for item in items:
        label, sep, player = item.partition("=")
        if not sep or label == "policy":  # no label, or the policy= prefix itself
            label, player = item, item
        if player.startswith("policy="):
            player = load_policy(player[len("policy=") :], seed)
        if label in players:
            raise SystemExit(f"tournament: two players named {label!r}; label them as LABEL=PLAYER")
        players[label] = player
    return players


def picture(result):
    """Elo ratings with their intervals beside the matrix of win rates."""
    names = result.names
    n = len(names)
    label_w = max(svgdraw.text_width(s, 13) for s in names) + 16
    cell = 62
    elo_w = 300
    top = 64
    height = top + max(n * cell, n * 28) + 60
    width = int(
        label_w + n * cell + 40 + max(svgdraw.text_width(f"{s}  -0000", 12) for s in names) + 10 + elo_w + 30
    )
    svg = svgdraw.Svg(width, int(height))
    svg.text(
        16,
        26,
        f"Round robin: {result.battles} battles a pairing in each seating, seed {result.seed}",
        16,
        weight="bold",
    )
    svg.text(16, 46, "win rate of the row against the column (95% interval)", 12, fill="#555")
    for j, name in enumerate(names):
        svg.text(label_w + j * cell + cell / 2, top - 4, name[:10], 11, anchor="middle")
    for i, a in enumerate(names):
        y = top + i * cell
        svg.text(label_w - 8, y + cell / 2 + 4, a, 13, anchor="end")
        for j in range(n):
            x = label_w + j * cell
            if i == j:
                svg.rect(x, y, cell - 2, cell - 2, "#eeeeee")
                continue
            r, lo, hi = result.rate(i, j)
            # Blue for a winning row, red for a losing one.
            t = max(-1.0, min(1.0, 2 * r - 1))
            k = int(150 * abs(t))
            colour = (
                f"#{255 - k:02x}{255 - k * 2 // 3:02x}ff"
                if t > 0
                else f"#ff{255 - k * 2 // 3:02x}{255 - k:02x}"
            )
            svg.rect(x, y, cell - 2, cell - 2, colour)
            svg.text(x + cell / 2 - 1, y + cell / 2 - 2, f"{r:.2f}", 14, weight="bold", anchor="middle")
            svg.text(
                x + cell / 2 - 1, y + cell / 2 + 14, f"{lo:.2f}-{hi:.2f}", 9, fill="#333", anchor="middle"
            )
    # Elo ratings as points with their intervals, on one axis.
    x0 = label_w + n * cell + 40
    names_w = max(svgdraw.text_width(f"{s}  -0000", 12) for s in names) + 10
    svg.text(x0, top - 4, "Elo (mean 0), 95% interval", 12, weight="bold")
    lo_all, hi_all = min(result.elo_low.min(), -50) - 20, max(result.elo_high.max(), 50) + 20
    bx = x0 + names_w
    scale = elo_w / (hi_all - lo_all)
    order = sorted(range(n), key=lambda k: -result.elo[k])
    for row, k in enumerate(order):
        y = top + 16 + row * 28
        svg.text(x0, y + 4, f"{names[k]}  {result.elo[k]:.0f}", 12)
        svg.line(
            bx + (result.elo_low[k] - lo_all) * scale,
            y,
            bx + (result.elo_high[k] - lo_all) * scale,
            y,
            "#444",
            2,
        )
        svg.circle(bx + (result.elo[k] - lo_all) * scale, y, 5, "#2a6fdb")
    zero = bx + (0 - lo_all) * scale
    svg.line(zero, top + 4, zero, top + 6 + n * 28, "#999", 1, stroke_dasharray="3,3")
    svg.text(zero, top + 22 + n * 28, "0", 10, fill="#555", anchor="middle")
    return svg.render()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("players", nargs="+", help="players: SPEC, policy=NAME or LABEL=PLAYER")
    parser.add_argument("-n", "--battles", type=int, default=100, help="battles a pairing in each seating")
    parser.add_argument("-s", "--seed", type=int, default=0, help="seed of the battles (default 0)")
    parser.add_argument("--threads", type=int, default=0, help="writer threads (default: the cores allowed)")
    parser.add_argument(
        "--picture", action="append", default=[], help="draw the table to PATH (.svg or .png)"
    )
    args = parser.parse_args(argv)
    if args.battles < 1 or args.seed < 0 or args.threads < 0:
        parser.error("--battles must be at least 1, --seed and --threads 0 or more")
    for out in args.picture:
        if not out.lower().endswith(svgdraw.FORMATS):
            parser.error(f"{out}: pictures are written as .png or .svg")
    players = parse_players(args.players, args.seed)
    show = None
    if sys.stderr.isatty():

        def show(done, total, left):
            bar = "#" * (30 * done // total) + "." * (30 - 30 * done // total)
            print(
                f"\rpairings [{bar}] {done}/{total}, {left:.0f} s left   ",
                end="",
                file=sys.stderr,
                flush=True,
            )

    try:
        result = round_robin(players, args.battles, seed=args.seed, threads=args.threads, progress=show)
    except ValueError as e:
        raise SystemExit(f"tournament: {e}") from None
    if show:
        print(file=sys.stderr)
    print(result.table())
    for out in args.picture:
        svgdraw.save(picture(result), out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
