"""Draw one encoded battle frame as a labelled picture: both sides' six Pokémon
with their feature vectors, the active vectors, and the legal choices with
their policies.

    .venv/bin/python tools/render_frame.py [--seed S] [--record R [--turn T]]
                                           [--out docs/frame.png]

Writes a small data set with zodizadive-write-battles, picks a turn in the
middle of a battle where both sides show damage, status and a real choice
(of record R alone with --record), encodes it with
EncodedBattleFrames.from_bytes and draws it. Feature names come from the
module's published label lists; the one position whose label is empty is named
in the picture for what it holds. --out takes .png (through rsvg-convert) or
.svg.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_trajectories import writer  # noqa: E402

import zodizadive  # noqa: E402
from gen1_training import svgdraw  # noqa: E402

POKEMON_LABELS = list(zodizadive.pokemon_dim_labels)
ACTIVE_LABELS = list(zodizadive.active_dim_labels)
POLICY_LABELS = list(zodizadive.policy_dim_labels)
MOVE_COUNT = POKEMON_LABELS.index("PSN") - 5  # the move names between the stats and PSN
EMPTY_CHOICE = zodizadive.policy_out_dim

# Feature groups, found from the labels themselves: (first, end, name).
P_STATUS = POKEMON_LABELS.index("PSN")
P_TYPES = POKEMON_LABELS.index("Normal")
P_GROUPS = [
    (0, 5, "stats"),
    (5, P_STATUS, "moves"),
    (P_STATUS, P_TYPES, "status"),
    (P_TYPES, len(POKEMON_LABELS), "types"),
]
A_TYPES = ACTIVE_LABELS.index("Normal")
A_BOOSTS = ACTIVE_LABELS.index("atk")
A_VOLATILES = ACTIVE_LABELS.index("bide")
A_COUNTERS = ACTIVE_LABELS.index("state")
A_MOVES = ACTIVE_LABELS.index(POLICY_LABELS[0])
A_TURNS = ACTIVE_LABELS.index("confusion1")
A_GROUPS = [
    (0, A_TYPES, "stats"),
    (A_TYPES, A_BOOSTS, "types"),
    (A_BOOSTS, A_VOLATILES, "boosts"),
    (A_VOLATILES, A_COUNTERS, "volatiles"),
    (A_COUNTERS, A_MOVES, "counters"),
    (A_MOVES, A_TURNS, "moves"),
    (A_TURNS, len(ACTIVE_LABELS), "turns"),
]
# The counter after "state" and "sub_hp" has an empty label in the module's
# list; it holds the bad-poison (Toxic) counter times 1/16. The picture names
# it; the list itself stays as published.
TOXIC_COUNTER = ACTIVE_LABELS.index("", A_COUNTERS)
PICTURE_NAMES = {TOXIC_COUNTER: "toxic counter"}
# Generation I stat-stage multipliers, stage -6 .. +6; the active vector holds
# them times 1/4 (attack to special) or 1/3 (accuracy and evasion).
STAGE_MULTIPLIERS = (0.25, 0.28, 0.33, 0.40, 0.50, 0.66, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0)

TYPE_COLOURS = {
    "Normal": "#9a9a6e",
    "Fighting": "#c03028",
    "Flying": "#8f7ae0",
    "Poison": "#a040a0",
    "Ground": "#c9a74f",
    "Rock": "#a8922e",
    "Bug": "#93a31c",
    "Ghost": "#705898",
    "Fire": "#f08030",
    "Water": "#5b82e8",
    "Grass": "#5ea83c",
    "Electric": "#d9b21c",
    "Psychic": "#f0507e",
    "Ice": "#6cbcbc",
    "Dragon": "#6a38e8",
}
STATUS_COLOURS = {"PSN": "#a040a0", "BRN": "#e0662a", "FRZ": "#4aa8c8", "PAR": "#c9a20c"}
SLEEP_COLOUR = "#7a7f87"
PLAYER_COLOURS = ("#2458c8", "#c8322e")
EMPIRICAL = "#3b7dd8"
NASH = "#f08c28"
INK = "#1f2933"
GREY = "#6b7280"
PALE = "#eceff3"


# ---------------------------------------------------------------------------
# Data


def write_data(path: str, battles: int, seed: int) -> None:
    subprocess.run([writer(), "-q", "-n", str(battles), "-s", str(seed), "-o", path], check=True)


@dataclass
class Frame:
    """Row `turn` of record `record`, encoded and raw (the raw bytes give the
    species, level and HP numbers that the encoding leaves out)."""

    record: int
    turn: int
    turns: int
    enc: zodizadive.EncodedBattleFrames
    raw: zodizadive.BattleFrames

    def party(self, p: int, j: int):
        """(species, hp, max hp) of player p's order position j, or None if empty."""
        side = self.raw.battle[self.turn, 184 * p : 184 * (p + 1)]
        slot = int(side[176 + j])
        if slot == 0:
            return None
        rec = side[24 * (slot - 1) : 24 * slot]
        return int(rec[21]), int(rec[18]) | int(rec[19]) << 8, int(rec[0]) | int(rec[1]) << 8


def interest(enc, i: int) -> int:
    """How much a row shows: live actives, real choice sets, damage, status,
    boosts and volatiles on both sides."""
    hp = enc.hp[i, :, :, 0]
    if not (hp[0, 0] > 0 and hp[1, 0] > 0):
        return -1
    score = 0
    for p in range(2):
        k = int(enc.k[i, p, 0])
        idx = enc.choice_indices[i, p, :k]
        score += min(k, 6)
        score += 2 * bool(((idx >= MOVE_COUNT) & (idx < EMPTY_CHOICE)).any() and (idx < MOVE_COUNT).any())
        score += 2 * bool(((hp[p] > 0) & (hp[p] < 1)).any())
        score += 1 * bool((hp[p] == 0).any())
        score += 3 * bool(enc.pokemon[i, p, :, P_STATUS:P_TYPES].any())
        active = enc.active[i, p, 0]
        neutral = np.array([0.25] * 4 + [np.float32(1 / 3)] * 2, dtype=np.float32)
        score += 2 * bool((np.abs(active[A_BOOSTS:A_VOLATILES] - neutral) > 1e-6).any())
        score += 2 * bool(active[A_VOLATILES:A_MOVES].any() or active[A_TURNS:].any())
    return score


def pick(path: str, record: int | None = None) -> tuple[int, int]:
    """The most telling (record, turn) in the middle third of some battle, or
    of `record` alone; the first such on ties, so a seed always gives the
    same picture."""
    records = zodizadive.read_battle_data(path)
    if record is not None:
        check_record(records, record)
    best = (-1, 0, 0)
    for r, (data, n) in enumerate(records):
        if record is not None and r != record:
            continue
        enc = zodizadive.EncodedBattleFrames.from_bytes(data, n)
        for i in range(n // 3, max(n // 3 + 1, 2 * n // 3)):
            s = interest(enc, i)
            if s > best[0]:
                best = (s, r, i)
    if best[0] < 0:
        where = "this data set" if record is None else f"the middle of record {record}"
        raise SystemExit(f"no frame with both active Pokémon alive in {where}; give --turn")
    return best[1], best[2]


def check_record(records, record: int) -> None:
    if not 0 <= record < len(records):
        raise SystemExit(f"record {record} out of range: the file has {len(records)}")


def load(path: str, record: int, turn: int) -> Frame:
    records = zodizadive.read_battle_data(path)
    check_record(records, record)
    data, n = records[record]
    if not 0 <= turn < n:
        raise SystemExit(f"turn {turn} out of range: record {record} has {n}")
    return Frame(
        record,
        turn,
        n,
        zodizadive.EncodedBattleFrames.from_bytes(data, n),
        zodizadive.BattleFrames.from_bytes(data, n),
    )


# ---------------------------------------------------------------------------
# Drawing

WIDTH = 1500
MARGIN = 24
GAP = 28
COLUMN = (WIDTH - 2 * MARGIN - GAP) // 2
PAD = 12


def boost_stage(value: float, accuracy: bool) -> int:
    """The stage -6..+6 whose multiplier the active vector holds, scaled."""
    multiplier = value * (3 if accuracy else 4)
    return min(range(13), key=lambda n: abs(STAGE_MULTIPLIERS[n] - multiplier)) - 6


def species_name(s: int) -> str:
    return POLICY_LABELS[MOVE_COUNT - 1 + s] if 1 <= s <= len(POLICY_LABELS) - MOVE_COUNT else f"#{s}"


def fmt(v: float) -> str:
    s = f"{v:.2f}"
    return s[1:] if s.startswith("0.") else s


def cell_colour(v: float) -> str:
    """A blue ramp over 0..1 (values above 1 saturate)."""
    t = min(max(float(v), 0.0), 1.0)
    lo, hi = (198, 219, 239), (8, 48, 107)
    c = [round(a + (b - a) * t) for a, b in zip(lo, hi)]
    return "#{:02x}{:02x}{:02x}".format(*c)


def strip(svg: svgdraw.Svg, x: float, y: float, width: float, vec, groups, height=12, names=False) -> float:
    """One cell per feature, groups set apart; zero cells stay pale. With
    `names`, each group is named below. Returns the height used."""
    gap = 5
    cw = (width - gap * (len(groups) - 1)) / len(vec)
    gx = x
    centres = []
    for first, end, _name in groups:
        w = cw * (end - first)
        svg.rect(gx, y, w, height, PALE)
        for i in range(first, end):
            if vec[i] != 0:
                svg.rect(gx + cw * (i - first), y, max(cw, 1.2), height, cell_colour(vec[i]))
        centres.append(gx + w / 2)
        gx += w + gap
    if not names:
        return height
    labels = [f"{name} {end - first}" for first, end, name in groups]
    return height + name_groups(svg, x, width, y + height, centres, labels)


def name_groups(svg, x, width, top, centres, labels, size=13, gap=12, step=5) -> float:
    """Names in one row under a strip, each joined by a leader to its group's
    centre. Names that would collide are pushed aside; the leader of a pushed
    name bends, and the bends are staggered so that no leader crosses another
    or a name. Returns the height used below `top`."""
    widths = [svgdraw.text_width(label, size) for label in labels]
    n = len(labels)
    left = [c - w / 2 for c, w in zip(centres, widths)]
    for i in range(n):
        left[i] = max(left[i], x if i == 0 else left[i - 1] + widths[i - 1] + gap)
    for i in reversed(range(n)):
        left[i] = min(left[i], x + width - widths[i] if i == n - 1 else left[i + 1] - gap - widths[i])
    mids = [lx + w / 2 for lx, w in zip(left, widths)]
    straight = [lx + 3 <= c <= lx + w - 3 for lx, w, c in zip(left, widths, centres)]
    right = [not s and m > c for s, m, c in zip(straight, mids, centres)]
    leftward = [not s and m < c for s, m, c in zip(straight, mids, centres)]
    # A name pushed right bends below those pushed right after it, one pushed
    # left below those pushed left before it.
    level = [sum(right[i + 1 :]) if right[i] else sum(leftward[:i]) if leftward[i] else 0 for i in range(n)]
    deepest = max(level)
    baseline = top + 6 + step * (deepest + 1) + size
    for i in range(n):
        end = baseline - size - 1
        if straight[i]:
            points = [(centres[i], top + 1), (centres[i], end)]
        else:
            bend = top + 4 + step * level[i]
            points = [(centres[i], top + 1), (centres[i], bend), (mids[i], bend), (mids[i], end)]
        svg.polyline(points, stroke=GREY, width=1.0, class_="leader")
        svg.text(mids[i], baseline, labels[i], size=size, fill=GREY, anchor="middle", class_="group")
    return baseline + 4 - top


def flow(svg: svgdraw.Svg, x: float, y: float, width: float, chunks, size=14, space=10) -> float:
    """Chunks (text, colour, bold) left to right, wrapping; returns the height used."""
    cx, cy = x, y
    line = size + 5
    for s, colour, bold in chunks:
        w = svgdraw.text_width(s, size, bold)
        if cx > x and cx + w > x + width:
            cx, cy = x, cy + line
        svg.text(cx, cy + size, s, size=size, fill=colour, weight="bold" if bold else None)
        cx += w + space
    return cy - y + line


def badges(svg, right: float, y: float, names, colour_of, size=13) -> float:
    """Badges ending at x = right; returns their left edge."""
    x = right
    for name in reversed(names):
        w = svgdraw.text_width(name, size, True) + 10
        x -= w
        svg.badge(x, y, name, colour_of(name), size=size)
        x -= 6
    return x


def status_colour(name: str) -> str:
    return STATUS_COLOURS.get(name, SLEEP_COLOUR)


def hp_bar(svg, x, y, w, frac):
    svg.rect(x, y, w, 12, PALE, rx=3)
    colour = "#3fa34d" if frac > 0.5 else "#e0a91b" if frac > 0.2 else "#d9432b"
    if frac > 0:
        svg.rect(x, y, max(w * frac, 2), 12, colour, rx=3)


def pokemon_card(svg, f: Frame, p: int, j: int, x: float, y: float) -> float:
    i = f.turn
    vec = f.enc.pokemon[i, p, j]
    frac = float(f.enc.hp[i, p, j, 0])
    info = f.party(p, j)
    inner = COLUMN - 2 * PAD
    live = info is not None and frac > 0
    tag = "active" if j == 0 else f"bench {j}"

    body: list[str] = []
    top = y + PAD
    svg.text(x + PAD, top + 15, tag, size=13, fill=GREY)
    if info is None:
        svg.text(x + PAD + 64, top + 16, "empty position", size=16, fill=GREY)
    else:
        species, hp, max_hp = info
        svg.text(
            x + PAD + 64,
            top + 16,
            species_name(species),
            size=17,
            fill=INK if live else GREY,
            weight="bold",
            class_="species",
        )
        hp_bar(svg, x + PAD + 225, top + 5, 130, frac)
        svg.text(
            x + PAD + 365,
            top + 16,
            f"{hp}/{max_hp}" if live else "fainted",
            size=14,
            fill=INK if live else GREY,
        )
    status = [POKEMON_LABELS[k] for k in range(P_STATUS, P_TYPES) if vec[k]]
    types = [POKEMON_LABELS[k] for k in range(P_TYPES, len(POKEMON_LABELS)) if vec[k]]
    left = badges(svg, x + COLUMN - PAD, top + 1, types, lambda t: TYPE_COLOURS.get(t, GREY))
    if status:
        badges(svg, left - 4, top + 1, status, status_colour)

    strip(svg, x + PAD, top + 28, inner, vec, P_GROUPS)
    if live:
        chunks = [(POKEMON_LABELS[k], INK, True) for k in range(5, P_STATUS) if vec[k]]
        chunks.append(("", GREY, False))  # a wider gap before the stats
        chunks += [(f"{POKEMON_LABELS[k]} {fmt(vec[k])}", GREY, False) for k in range(5)]
    else:
        body = ["all-zero vector, hp 0" if info is not None else "all-zero vector"]
        chunks = [(body[0], GREY, False)]
    h = flow(svg, x + PAD, top + 46, inner, chunks)
    height = PAD + 46 + h + PAD - 6
    svg.rect(
        x,
        y,
        COLUMN,
        height,
        "none",
        stroke=PLAYER_COLOURS[p] if j == 0 else "#d5d9df",
        stroke_width=2.0 if j == 0 else 1.0,
        rx=6,
    )
    return height


def active_block(svg, f: Frame, p: int, x: float, y: float) -> float:
    i = f.turn
    vec = f.enc.active[i, p, 0]
    inner = COLUMN - 2 * PAD
    top = y + PAD
    side = f.raw.battle[i, 184 * p : 184 * (p + 1)]
    svg.text(x + PAD, top + 16, "Active vector", size=17, fill=INK, weight="bold")
    svg.text(
        x + PAD + 160,
        top + 16,
        f"{len(vec)} floats · {species_name(int(side[144 + 10]))} in battle",
        size=14,
        fill=GREY,
    )
    strip(svg, x + PAD, top + 28, inner, vec, A_GROUPS)
    cy = top + 48
    if not vec.any():
        svg.text(x + PAD, cy + 14, "all-zero vector: the active Pokémon has fainted", size=14, fill=GREY)
        height = cy + 20 - y + PAD
        svg.rect(x, y, COLUMN, height, "none", stroke=PLAYER_COLOURS[p], stroke_width=2.0, rx=6)
        return height
    key_w = 84
    rx = x + PAD + key_w
    rw = inner - key_w

    def row(name, draw):
        nonlocal cy
        if name:
            svg.text(x + PAD, cy + 13, name, size=13, fill=GREY)
        cy += draw(rx, cy) + 4

    row(
        "stats",
        lambda rx_, cy_: flow(
            svg, rx_, cy_, rw, [(f"{ACTIVE_LABELS[k]} {fmt(vec[k])}", INK, False) for k in range(A_TYPES)]
        ),
    )

    def draw_types(rx_, cy_):
        bx = rx_
        for k in range(A_TYPES, A_BOOSTS):
            if vec[k]:
                name = ACTIVE_LABELS[k]
                bx += svg.badge(bx, cy_, name, TYPE_COLOURS.get(name, GREY)) + 6
        return 20

    row("types", draw_types)

    def draw_boosts(rx_, cy_):
        step = rw / (A_VOLATILES - A_BOOSTS)
        for n, k in enumerate(range(A_BOOSTS, A_VOLATILES)):
            bx = rx_ + n * step
            stage = boost_stage(float(vec[k]), n >= 4)
            svg.text(bx, cy_ + 13, ACTIVE_LABELS[k], size=13, fill=INK)
            bar_x, bw = bx + 28, step - 28 - 36
            mid = bar_x + bw / 2
            svg.rect(bar_x, cy_ + 4, bw, 10, PALE, rx=2)
            if stage:
                reach = bw / 2 * stage / 6
                svg.rect(
                    min(mid, mid + reach),
                    cy_ + 4,
                    abs(reach),
                    10,
                    "#3fa34d" if stage > 0 else "#d9432b",
                    rx=2,
                )
            svg.line(mid, cy_ + 1, mid, cy_ + 17, stroke=INK, width=1.2)
            svg.text(
                bar_x + bw + 4,
                cy_ + 13,
                f"{stage:+d}".replace("-", "−") if stage else "0",
                size=12,
                fill=INK if stage else GREY,
                class_="stage",
            )
        return 20

    row("boosts", draw_boosts)
    # The scale of the bars above, on two lines of their own.
    scale = [
        "bars: stage −6 to +6 about the tick; the vector holds the stage's multiplier",
        "(×0.25 to ×4) times 1/4, or 1/3 for acc and eva, so stage 0 is .25 or .33",
    ]
    row(
        "",
        lambda rx_, cy_: (
            flow(svg, rx_, cy_ - 2, rw, [(line, GREY, False) for line in scale], size=12, space=rw) - 4
        ),
    )

    def listing(first, end, values=False):
        def draw(rx_, cy_):
            chunks = []
            for k in range(first, end):
                if k == TOXIC_COUNTER and vec[k]:
                    turns = round(float(vec[k]) * 16)
                    chunks.append((f"{PICTURE_NAMES[k]} {turns} ({fmt(vec[k])})", INK, True))
                elif vec[k]:
                    name = ACTIVE_LABELS[k]
                    chunks.append((f"{name} {fmt(vec[k])}" if values and vec[k] != 1 else name, INK, True))
            return flow(svg, rx_, cy_, rw, chunks or [("none", GREY, False)])

        return draw

    row("volatiles", listing(A_VOLATILES, A_MOVES, values=True))
    row("moves", listing(A_MOVES, A_TURNS))
    row("turns", listing(A_TURNS, len(ACTIVE_LABELS)))
    height = cy - y + PAD - 4
    svg.rect(x, y, COLUMN, height, "none", stroke=PLAYER_COLOURS[p], stroke_width=2.0, rx=6)
    return height


def choices_block(svg, f: Frame, p: int, x: float, y: float) -> float:
    i = f.turn
    k = int(f.enc.k[i, p, 0])
    top = y + PAD
    svg.text(x + PAD, top + 16, "Legal choices", size=17, fill=INK, weight="bold")
    svg.text(x + PAD + 160, top + 16, f"k = {k} · policy index, label", size=14, fill=GREY)
    lx = x + COLUMN - PAD - 220
    svg.rect(lx, top + 5, 12, 12, EMPIRICAL, rx=2)
    svg.text(lx + 17, top + 16, "empirical", size=13, fill=INK)
    svg.rect(lx + 100, top + 5, 12, 12, NASH, rx=2)
    svg.text(lx + 117, top + 16, "Nash", size=13, fill=INK)
    cy = top + 30
    bar_x = x + PAD + 250
    bar_w = COLUMN - 2 * PAD - 250 - 90
    for c in range(k):
        idx = int(f.enc.choice_indices[i, p, c])
        # The raw byte tells a pass or Struggle from the move whose index they share.
        byte = int(f.raw.choices[i, p, c])
        kind = {0: "pass", 1: "move", 2: "switch"}.get(byte & 3, "?")
        plain = kind in ("move", "switch") and byte != 1
        svg.text(x + PAD + 30, cy + 17, str(idx), size=13, fill=GREY, anchor="end")
        svg.text(
            x + PAD + 40,
            cy + 17,
            kind if byte != 1 else "Struggle",
            size=13,
            fill=GREY if plain else INK,
            weight=None if plain else "bold",
        )
        svg.text(
            x + PAD + 92 + (0 if plain else 30),
            cy + 17,
            POLICY_LABELS[idx],
            size=15,
            fill=INK if plain else GREY,
            weight="bold" if plain else None,
            class_="choice",
        )
        e = float(f.enc.empirical_policies[i, p, c])
        n = float(f.enc.nash_policies[i, p, c])
        svg.rect(bar_x, cy + 3, bar_w, 20, PALE, rx=2)
        svg.rect(bar_x, cy + 3, max(bar_w * e, 1.5), 9, EMPIRICAL, rx=2)
        svg.rect(bar_x, cy + 14, max(bar_w * n, 1.5), 9, NASH, rx=2)
        svg.text(bar_x + bar_w + 8, cy + 12, f"{e:.3f}", size=12, fill=EMPIRICAL)
        svg.text(bar_x + bar_w + 8, cy + 24, f"{n:.3f}", size=12, fill=NASH)
        cy += 30
    height = cy - y + PAD - 4
    svg.rect(x, y, COLUMN, height, "none", stroke="#d5d9df", rx=6)
    return height


def outcome(score: float) -> str:
    return {1.0: "player 1 won", 0.0: "player 2 won"}.get(score, "draw or unfinished")


def render(f: Frame, seed: int) -> str:
    svg = svgdraw.Svg(WIDTH)
    i = f.turn
    e = f.enc
    svg.text(MARGIN, 42, "One encoded battle frame, as the network sees it", size=26, fill=INK, weight="bold")
    score = float(e.score[i, 0])
    svg.text(
        MARGIN,
        70,
        f"battle {f.record} of zodizadive-write-battles seed {seed}, turn {i} of {f.turns}"
        f"  ·  iterations {int(e.iterations[i, 0])}  ·  empirical value "
        f"{float(e.empirical_value[i, 0]):.3f}  ·  Nash value {float(e.nash_value[i, 0]):.3f}"
        f"  ·  score {score:g} ({outcome(score)})",
        size=16,
        fill=GREY,
    )
    # Key: the colour ramp and the two vector layouts.
    ky = 96
    ramp_x = WIDTH - MARGIN - 11 * 16
    svg.text(ramp_x - 10, 38, "feature value", size=14, fill=GREY, anchor="end")
    for n in range(11):
        svg.rect(ramp_x + 16 * n, 26, 16, 14, PALE if n == 0 else cell_colour(n / 10))
    svg.text(ramp_x, 56, "0", size=13, fill=GREY, anchor="middle")
    svg.text(ramp_x + 176, 56, "1", size=13, fill=GREY, anchor="middle")
    y0 = 0
    for n, (title, labels, groups) in enumerate(
        [("Pokémon vector", POKEMON_LABELS, P_GROUPS), ("Active vector", ACTIVE_LABELS, A_GROUPS)]
    ):
        x = MARGIN + n * (COLUMN + GAP)
        svg.text(x, ky + 12, f"{title}, {len(labels)} features:", size=14, fill=INK, weight="bold")
        svg.text(x + COLUMN, ky + 12, "one cell each, in label order", size=14, fill=GREY, anchor="end")
        key_bottom = ky + 20 + strip(svg, x, ky + 20, COLUMN, np.zeros(len(labels)), groups, names=True)
        y0 = max(y0, key_bottom + 14)
    bottoms = []
    for p in range(2):
        x = MARGIN + p * (COLUMN + GAP)
        svg.rect(x, y0, COLUMN, 34, PLAYER_COLOURS[p], rx=6)
        alive = sum(1 for j in range(6) if e.hp[i, p, j, 0] > 0)
        svg.text(x + PAD, y0 + 24, f"Player {p + 1}", size=19, fill="#fff", weight="bold")
        svg.text(
            x + COLUMN - PAD,
            y0 + 23,
            f"{alive} of {sum(f.party(p, j) is not None for j in range(6))} standing",
            size=15,
            fill="#fff",
            anchor="end",
        )
        y = y0 + 44
        y += active_block(svg, f, p, x, y) + 10
        for j in range(6):
            y += pokemon_card(svg, f, p, j, x, y) + 6
        y += 4
        y += choices_block(svg, f, p, x, y)
        bottoms.append(y)
    y = max(bottoms) + 28
    svg.text(
        MARGIN,
        y,
        "arrays of row i: pokemon [2, 6, 198], active [2, 1, 229], hp [2, 6, 1], "
        "choice_indices [2, 9], empirical_policies and nash_policies [2, 9]",
        size=13,
        fill=GREY,
    )
    y += 20
    svg.text(
        MARGIN,
        y,
        "feature and choice names: pokemon_dim_labels, active_dim_labels, "
        f'policy_dim_labels; "{PICTURE_NAMES[TOXIC_COUNTER]}" is active position '
        f"{TOXIC_COUNTER}, whose label is the empty string: the bad-poison counter times 1/16",
        size=13,
        fill=GREY,
    )
    svg.height = int(y + 16)
    return svg.render()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1, help="battle writer seed (default 1)")
    ap.add_argument("--battles", type=int, default=40, help="battles to write (default 40)")
    ap.add_argument("--record", type=int, help="draw this record (default: picked)")
    ap.add_argument("--turn", type=int, help="draw this turn of --record (default: the most telling one)")
    ap.add_argument(
        "--out",
        default=str(Path(__file__).resolve().parents[1] / "docs" / "frame.png"),
        help="output file, .png or .svg (default: docs/frame.png of this checkout, wherever it is run from)",
    )
    args = ap.parse_args(argv)
    if args.turn is not None and args.record is None:
        ap.error("--turn needs --record")
    # Checked first: a PNG written under another name would mislead.
    if not args.out.lower().endswith(svgdraw.FORMATS):
        ap.error(f"--out {args.out}: the picture is written as .png or .svg; name the file so")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "battles.bin")
        write_data(path, args.battles, args.seed)
        if args.turn is None:
            record, turn = pick(path, args.record)
        else:
            record, turn = args.record, args.turn
        frame = load(path, record, turn)
        text = render(frame, args.seed)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    svgdraw.save(text, args.out)
    print(f"{args.out}: seed {args.seed}, record {record}, turn {turn}")


if __name__ == "__main__":
    main()
