"""Writes docs/features.md: every column of the encoded frame's arrays (its
label from the module's label lists, what it holds, its scale, its array),
so a network's inputs can be read without the encoder's source.

    .venv/bin/python tools/feature_reference.py           # rewrite the file
    .venv/bin/python tools/feature_reference.py --check   # fail if it is stale

The labels come from the installed module; what each range of columns holds
and its scale are written here beside the encoder's constants they restate
(cpp/encode/battle_features.cpp, cpp/encode/frame.cpp), so a label list that
changes shape makes --check fail instead of leaving a stale reference.
"""

import argparse
import pathlib
import sys

import zodizadive as z
from gen1_training.view.state import BOOST_TEXT as BOOSTS  # the viewer names stages alike

OUT = pathlib.Path(__file__).resolve().parents[1] / "docs" / "features.md"

STATS = {
    "HP": ("the HP stat (maximum HP), not current HP: constant until the Pokémon faints", "stat / 703"),
    "ATK": ("the Attack stat", "stat / 999"),
    "DEF": ("the Defense stat", "stat / 999"),
    "SPE": ("the Speed stat", "stat / 999"),
    "SPC": ("the Special stat", "stat / 999"),
}
STATUS = {
    "PSN": "poisoned (badly poisoned too; the bad-poison counter is in `active`)",
    "BRN": "burnt",
    "FRZ": "frozen",
    "PAR": "paralysed",
}
VOLATILES = {
    "bide": "storing energy for Bide",
    "thrashing": "locked into Thrash or Petal Dance",
    "charging": "charging a two-turn move",
    "binding": "binding the foe (Wrap, Bind, Fire Spin, Clamp)",
    "invulner": "invulnerable (mid Fly or Dig)",
    "confusion": "confused",
    "mist": "protected by Mist",
    "focus_energy": "under Focus Energy",
    "substitute": "behind a substitute",
    "recharging": "must recharge (after Hyper Beam)",
    "rage": "locked into Rage",
    "leech_seed": "seeded by Leech Seed",
    "toxic": "badly poisoned (the counter is column 44)",
    "light_screen": "under Light Screen",
    "reflect": "under Reflect",
    "transform": "transformed",
}
COUNTERS = {
    "confusion": "confusion turns so far",
    "disable": "Disable turns so far",
    "attacking": "turns so far of Bide, Thrash or Petal Dance",
    "binding": "turns so far of a binding move",
}
TYPES = set(
    "Normal Fighting Flying Poison Ground Rock Bug Ghost Fire Water Grass Electric Psychic Ice Dragon".split()
)


def pokemon_rows():
    labels = z.pokemon_dim_labels
    moves = range(labels.index("Pound"), labels.index("PSN"))
    types = labels.index("PSN") + 14  # 4 statuses, 7 sleep counters, 3 Rest counters
    for i, label in enumerate(labels):
        if label in STATS:
            yield i, label, *STATS[label]
        elif i in moves:
            yield i, label, f"knows move {i - moves.start + 1} ({label}) with PP left", "0 or 1"
        elif label in STATUS:
            yield i, label, STATUS[label], "0 or 1"
        elif label.startswith("SLP"):
            yield i, label, f"asleep, turn {label[3:]} of the sleep as seen from the start", "0 or 1"
        elif label.startswith("RST"):
            yield i, label, f"asleep from Rest, {4 - int(label[3:])} turns left", "0 or 1"
        elif i >= types and label in TYPES:
            yield i, label, f"has the {label} type", "0 or 1"
        else:
            raise SystemExit(f"pokemon column {i} ({label!r}) has no description here: update {__file__}")


def active_rows():
    labels = z.active_dim_labels
    moves = range(labels.index("Pound"), labels.index("confusion1"))
    for i, label in enumerate(labels):
        if label in STATS and i < 5:
            what, scale = STATS[label]
            if label == "HP":
                what = "the HP stat as the active Pokémon has it (maximum HP)"
            else:
                what = f"{what} as in battle (Transform copies it; boosts are apart)"
            yield i, label, what, scale
        elif 5 <= i < 20 and label in TYPES:
            yield i, label, f"has the {label} type now (Conversion and Transform change it)", "0 or 1"
        elif label in BOOSTS:
            if label in ("acc", "eva"):
                scale = "stage multiplier x 1/3: 0.083 (-6), 0.333 (0), 1.333 (+6)"
            else:
                scale = "stage multiplier x 1/4: 0.0625 (-6), 0.25 (0), 1.0 (+6)"
            yield i, label, f"{BOOSTS[label]} stage", scale
        elif label in VOLATILES:
            yield i, label, VOLATILES[label], "0 or 1"
        elif label == "state":
            yield i, label, "Bide's stored damage, or the accuracy kept by Thrash and Rage", "value / 65535"
        elif label == "sub_hp":
            yield i, label, "the substitute's HP", "HP / 177"
        elif label == "" and i == 44:
            yield i, "(empty)", "the bad-poison counter (turns badly poisoned)", "counter / 16"
        elif i in moves:
            yield (
                i,
                label,
                f"can use move {i - moves.start + 1} ({label}): known now, PP left, not disabled",
                "0 or 1",
            )
        elif label.rstrip("0123456789") in COUNTERS:
            base = label.rstrip("0123456789")
            yield i, label, f"{COUNTERS[base]}: {label[len(base) :]}", "0 or 1"
        else:
            raise SystemExit(f"active column {i} ({label!r}) has no description here: update {__file__}")


def table(rows):
    out = ["| column | label | what it holds | scale |", "|---|---|---|---|"]
    out += [f"| {i} | `{label}` | {what} | {scale} |" for i, label, what, scale in rows]
    return "\n".join(out)


def render():
    n_pokemon, n_active = len(z.pokemon_dim_labels), len(z.active_dim_labels)
    return f"""# The encoded frame, column by column

Written by `tools/feature_reference.py` from the module's label lists
(`zodizadive.pokemon_dim_labels`, `active_dim_labels`, `policy_dim_labels`);
`tests/test_feature_reference.py` fails when this file is not what it writes.

Every array of `EncodedBattleFrames` (and of `BattleStepper`, `LiveBattle.encode()`
and a `gen1_training.Batch`) has a row axis first and, for the per-side
arrays, a side axis next: side 0 is player 1, side 1 player 2, whoever is
to learn from the row (`Batch.for_player(1)` swaps them). Party position 0
of a side is its active Pokémon. A fainted or empty party position is all
zeros in `pokemon` and `hp`.

| array | shape | dtype | what it holds |
|---|---|---|---|
| `pokemon` | (n, 2, 6, {n_pokemon}) | float32 | each party member's vector (columns below) |
| `active` | (n, 2, 1, {n_active}) | float32 | the active Pokémon's battle vector (columns below) |
| `hp` | (n, 2, 6, 1) | float32 | current HP / maximum HP of each party member, 0 when fainted: the only column with current HP |
| `choice_indices` | (n, 2, 9) | int64 | each legal choice's column of the policy output (`policy_dim_labels`: moves 0-163 as move number - 1, then switches by species); `policy_out_dim` ({z.policy_out_dim}, the list's final empty label) past the first `k` places. A forced pass is column 0, as Pound is: tell them apart by `k` and the mask, not by the index |
| `k` | (n, 2, 1) | uint8 | the number of legal choices of each player; places 0 to k - 1 are legal |
| `iterations` | (n, 1) | uint32 | search iterations of the turn (made up in random and greedy records: uniform in 0 to `--invented-iterations`) |
| `empirical_policies`, `nash_policies` | (n, 2, 9) | float32 | each player's probability of each place of its legal list, 0 past `k` |
| `empirical_value`, `nash_value` | (n, 1) | float32 | the search's value of the turn for player 1, in [0, 1] (in random and greedy records a heuristic: see the README) |
| `score` | (n, 1) | float32 | the battle's outcome for player 1: 1 won, 0 lost, 0.5 otherwise (draw, unfinished) |
| `played` | (n, 2) | uint8 | the place in each player's legal list of the choice it played this turn (the record's) |
| `mask` | (n, 2, 9) | bool | the legal places, place < `k`: the same mask as `BattleStepper.mask` |
| `origin` | (n, 3) | int64 | where a sampled row came from (not in `BattleStepper` or `LiveBattle.encode()`): (file, record, turn), the file's place in the index's `paths`, the record's place in `records_of(path)`, the turn the row of `from_bytes` of that record (`BattleIndex.read_origin` reads it back); `from_bytes` writes -1 for file and record |

## `pokemon`: {n_pokemon} columns

{table(pokemon_rows())}

## `active`: {n_active} columns

{table(active_rows())}
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true", help="fail if the committed file is stale")
    args = ap.parse_args()
    text = render()
    if args.check:
        if not OUT.is_file() or OUT.read_text() != text:
            sys.exit(f"{OUT} is not what tools/feature_reference.py writes: run it and commit the result")
        return
    OUT.write_text(text)


if __name__ == "__main__":
    main()
