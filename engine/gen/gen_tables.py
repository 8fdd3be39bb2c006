#!/usr/bin/env python3
"""Generates engine/src/data_tables.cpp from data/gen1/.

    python3 engine/gen/gen_tables.py            # rewrite the committed output
    python3 engine/gen/gen_tables.py --check    # exit 1 if it is stale

Move effects come from each move's description text (the behaviour to build);
structured fields of moves.json fill in numbers (boost sizes, chances).
"""

import csv
import json
import os
import re
import sys

from committed import write_or_check

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "data", "gen1")
OUT = os.path.join(ROOT, "engine", "src", "data_tables.cpp")

# Must match enum Effect in engine/src/data.h.
EFFECTS = [
    "None",
    "MultiHit",
    "DoubleHit",
    "Twineedle",
    "OHKO",
    "Charge",
    "Fly",
    "Binding",
    "Recoil",
    "Struggle",
    "Thrash",
    "Fail",
    "Sleep",
    "Confuse",
    "FixedDamage",
    "LevelDamage",
    "Psywave",
    "SuperFang",
    "Disable",
    "Mist",
    "HyperBeam",
    "Counter",
    "Drain",
    "LeechSeed",
    "Rage",
    "Mimic",
    "Heal",
    "Haze",
    "Reflect",
    "LightScreen",
    "FocusEnergy",
    "Bide",
    "Metronome",
    "MirrorMove",
    "Explode",
    "Poison",
    "Paralyze",
    "Toxic",
    "Transform",
    "DreamEater",
    "Splash",
    "Rest",
    "Conversion",
    "Substitute",
    "JumpKick",
    "StatUp",
    "StatDown",
    "BurnChance",
    "FreezeChance",
    "ParalyzeChance",
    "PoisonChance",
    "FlinchChance",
    "ConfuseChance",
    "StatDownChance",
]

BY_NAME = {
    "Guillotine": "OHKO",
    "Horn Drill": "OHKO",
    "Fissure": "OHKO",
    "Razor Wind": "Charge",
    "Solar Beam": "Charge",
    "Skull Bash": "Charge",
    "Sky Attack": "Charge",
    "Fly": "Fly",
    "Dig": "Fly",
    "Bind": "Binding",
    "Wrap": "Binding",
    "Fire Spin": "Binding",
    "Clamp": "Binding",
    "Take Down": "Recoil",
    "Double-Edge": "Recoil",
    "Submission": "Recoil",
    "Struggle": "Struggle",
    "Thrash": "Thrash",
    "Petal Dance": "Thrash",
    "Whirlwind": "Fail",
    "Roar": "Fail",
    "Teleport": "Fail",
    "Sing": "Sleep",
    "Sleep Powder": "Sleep",
    "Hypnosis": "Sleep",
    "Lovely Kiss": "Sleep",
    "Spore": "Sleep",
    "Supersonic": "Confuse",
    "Confuse Ray": "Confuse",
    "Sonic Boom": "FixedDamage",
    "Dragon Rage": "FixedDamage",
    "Seismic Toss": "LevelDamage",
    "Night Shade": "LevelDamage",
    "Psywave": "Psywave",
    "Super Fang": "SuperFang",
    "Disable": "Disable",
    "Mist": "Mist",
    "Hyper Beam": "HyperBeam",
    "Counter": "Counter",
    "Absorb": "Drain",
    "Mega Drain": "Drain",
    "Leech Life": "Drain",
    "Dream Eater": "DreamEater",
    "Leech Seed": "LeechSeed",
    "Rage": "Rage",
    "Mimic": "Mimic",
    "Recover": "Heal",
    "Soft-Boiled": "Heal",
    "Haze": "Haze",
    "Reflect": "Reflect",
    "Light Screen": "LightScreen",
    "Focus Energy": "FocusEnergy",
    "Bide": "Bide",
    "Metronome": "Metronome",
    "Mirror Move": "MirrorMove",
    "Self-Destruct": "Explode",
    "Explosion": "Explode",
    "Poison Powder": "Poison",
    "Poison Gas": "Poison",
    "Thunder Wave": "Paralyze",
    "Stun Spore": "Paralyze",
    "Glare": "Paralyze",
    "Toxic": "Toxic",
    "Transform": "Transform",
    "Splash": "Splash",
    "Pay Day": "None",
    "Rest": "Rest",
    "Conversion": "Conversion",
    "Substitute": "Substitute",
    "Jump Kick": "JumpKick",
    "High Jump Kick": "JumpKick",
    "Twineedle": "Twineedle",
}

STATS = {"atk": 0, "def": 1, "spe": 2, "spa": 3, "spd": 3, "accuracy": 4, "evasion": 5}

# Move flags, must match data.h.
HIGH_CRIT, IGNORE_IMMUNITY, PHYSICAL, KEEPS_DAMAGE = 1, 2, 16, 32


def keeps_damage_list(moves):
    # Counter's description lists the 0-damage moves that leave the last damage in place.
    counter = next(m for m in moves if m["name"] == "Counter")["description"]
    tail = counter.split("did 0 damage and was not ")[1].rstrip(".")
    return {n.strip() for n in tail.replace(", or ", ", ").split(", ")}


KEEPS = set()


def chance256(percent):
    # The game's one-byte chances, percent of 255 plus one: 10% is 26/256,
    # 20% 52, 30% 77, 33% 85, 40% 103.
    return percent * 255 // 100 + 1


def move_row(m):
    name, desc = m["name"], m["description"]
    effect, chance, stat, stages, param = "None", 0, 0, 0, 0
    if name in BY_NAME:
        effect = BY_NAME[name]
    elif m["multihit"] == [2, 5]:
        effect = "MultiHit"
    elif m["multihit"] == 2:
        effect = "DoubleHit"
    elif m["boosts"] and m["target"] == "self":
        effect = "StatUp"
    elif m["boosts"]:
        effect = "StatDown"
    else:
        hit = re.match(r"Has a (\d+)% chance to (.*)\.$", desc)
        if hit:
            chance = chance256(int(hit.group(1)))
            what = hit.group(2)
            effect = {
                "burn the target": "BurnChance",
                "freeze the target": "FreezeChance",
                "paralyze the target": "ParalyzeChance",
                "poison the target": "PoisonChance",
                "make the target flinch": "FlinchChance",
                "confuse the target": "ConfuseChance",
            }.get(what)
            if effect is None:
                low = re.match(r"lower the target's (\w+) by 1 stage", what)
                assert low, (name, desc)
                effect, stages = "StatDownChance", -1
                stat = {"Attack": 0, "Defense": 1, "Speed": 2, "Special": 3}[low.group(1)]
        else:
            assert (
                desc in ("No additional effect.", "Has a higher chance for a critical hit.")
                or name == "Swift"
            ), (name, desc)
    if effect in ("StatUp", "StatDown"):
        ((k, v),) = {STATS[k]: v for k, v in m["boosts"].items()}.items()
        stat, stages = k, v
    if effect == "Twineedle":
        chance = chance256(m["secondary"]["chance"])
    if effect == "FixedDamage":
        param = m["fixed_damage"]
    if effect == "Recoil" or effect == "Struggle":
        param = 4 if effect == "Recoil" else 2
    flags = 0
    if m["high_crit"]:
        flags |= HIGH_CRIT
    if "ignores type immunity" in desc or effect in ("Bide", "Counter"):
        flags |= IGNORE_IMMUNITY
    # Of the paralysing moves only Thunder Wave says it respects immunity;
    # the data marks Glare as reaching a Ghost.
    if effect == "Paralyze" and m["ignore_immunity"]:
        flags |= IGNORE_IMMUNITY
    if name in KEEPS:
        flags |= KEEPS_DAMAGE
    mtype = m["type"] if 0 <= m["type"] <= 14 else 0  # Bide is typeless; it ignores types anyway
    if mtype <= 7:
        flags |= PHYSICAL
    acc = m["accuracy"] if m["accuracy"] is not None else 0
    return (
        mtype,
        m["power"],
        acc,
        m["pp"],
        m["priority"],
        EFFECTS.index(effect),
        chance,
        stat,
        stages,
        param,
        flags,
        name,
    )


def main(argv):
    species = [None] * 152
    with open(os.path.join(DATA, "species.csv"), encoding="utf-8") as f:
        for r in csv.DictReader(f):
            species[int(r["species"])] = r
    with open(os.path.join(DATA, "moves.json"), encoding="utf-8") as f:
        moves = json.load(f)
    assert [m["move"] for m in moves] == list(range(1, 166))
    KEEPS.update(keeps_damage_list(moves))
    assert len(KEEPS) == 23, KEEPS
    chart = [[10] * 15 for _ in range(15)]
    with open(os.path.join(DATA, "type_chart.csv")) as f:
        for r in csv.DictReader(f):
            chart[int(r["attacker"])][int(r["defender"])] = int(r["multiplier_x10"])

    out = [
        "// Generated by engine/gen/gen_tables.py from data/gen1/. Do not edit.",
        '#include "data.h"',
        "",
        "namespace gen1::data {",
        "",
        "const Species SPECIES[152] = {",
        "    {{0, 0, 0, 0, 0}, 0},",
    ]
    for s in species[1:]:
        t = int(s["type1"]) | int(s["type2"]) << 4
        out.append(
            "    {{%s, %s, %s, %s, %s}, 0x%02X},  // %s"
            % (s["hp"], s["atk"], s["def"], s["spe"], s["spc"], t, s["name"])
        )
    out += ["};", "", "const Move MOVES[166] = {", "    {0, 0, 0, 0, 0, Effect::None, 0, 0, 0, 0, 0},"]
    for m in moves:
        r = move_row(m)
        out.append(
            "    {%d, %d, %d, %d, %d, Effect::%s, %d, %d, %d, %d, 0x%02X},  // %s"
            % (r[0], r[1], r[2], r[3], r[4], EFFECTS[r[5]], r[6], r[7], r[8], r[9], r[10], r[11])
        )
    out += ["};", "", "const uint8_t TYPE_CHART[15][15] = {"]
    for a in range(15):
        out.append("    {" + ", ".join(str(x) for x in chart[a]) + "},")
    out += ["};", "", "}  // namespace gen1::data", ""]
    return write_or_check({OUT: "\n".join(out)}, argv, __file__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
