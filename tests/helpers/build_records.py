"""Team-building trajectory records for tests, and a plain-Python model of
how one record becomes one row of BuildTrajectories.

A record is 128 bytes: u8 kind, u8 score (x2), u16 value (x65535), then 31
steps of u16 action and u16 policy (x65535; 0 = not scored).
"""

from __future__ import annotations

import random
import struct

import numpy as np

import zodizadive

STEPS = 31
WIDTH = 339
LIST = zodizadive.species_move_list
TABLE = zodizadive.species_move_table
POOLS = {}
for _s, _m in LIST:
    POOLS.setdefault(_s, [])
    if _m:
        POOLS[_s].append(_m)
LEGAL = sorted(POOLS)


def species(s: int) -> int:
    """Action index that adds species s."""
    return TABLE[s][0]


def move(s: int, m: int) -> int:
    """Action index that gives move m to the member of species s."""
    return TABLE[s][m]


def pack(steps, kind=0, score=2, value=65535) -> bytes:
    """steps: (action, policy) pairs, padded with (0, 0) to 31."""
    steps = list(steps) + [(0, 0)] * (STEPS - len(steps))
    assert len(steps) == STEPS
    return struct.pack("<BBH", kind, score, value) + b"".join(struct.pack("<HH", a, p) for a, p in steps)


def write_file(path, records) -> None:
    with open(path, "wb") as f:
        for r in records:
            f.write(r)


class Team:
    """The team state a record is replayed on."""

    def __init__(self):
        self.slots = []  # [species, open moves, moves given]
        self.species_left = list(LEGAL)

    def apply(self, a):
        s, m = LIST[a]
        if m == 0:
            self.slots.append([s, list(POOLS[s]), 0])
            if s in self.species_left:
                self.species_left.remove(s)
            return
        for slot in self.slots:
            if slot[0] == s:
                if m in slot[1]:
                    slot[1].remove(m)
                    slot[2] += 1
                return

    def candidates(self, species_phase):
        out = [species(s) for s in self.species_left] if species_phase else []
        for s, moves, given in self.slots:
            if given < 4:
                out += [move(s, m) for m in moves]
        return out

    def leads(self):
        return [species(s) for s, _, _ in self.slots]


def tensorize(record: bytes) -> dict:
    """The row that a well-formed record becomes."""
    kind, score, value = struct.unpack_from("<BBH", record)
    steps = [struct.unpack_from("<HH", record, 4 + 4 * t) for t in range(STEPS)]
    scored = [t for t, (_, p) in enumerate(steps) if p]
    start, end = (scored[0], scored[-1] + 1) if scored else (0, 0)
    last = end - 1
    is_species = [a < len(LIST) and LIST[a][1] == 0 for a, _ in steps]
    lead = bool(scored) and is_species[last]
    species_end = max([t + 1 for t in range(start, last) if is_species[t]], default=0)
    row = {
        "action": np.full((STEPS, 1), -1, np.int64),
        "mask": np.full((STEPS, WIDTH), -1, np.int64),
        "policy": np.zeros((STEPS, 1), np.float32),
        "value": np.float32(value) / np.float32(65535),
        "score": np.float32(score * 0.5),
        "start": start,
        "end": end,
    }
    team = Team()
    for t, (a, p) in enumerate(steps):
        if t < start:
            team.apply(a)
            continue
        if t >= end:
            continue
        row["action"][t] = a
        row["policy"][t] = np.float32(p) / np.float32(65535)
        cands = team.leads() if lead and t == last else team.candidates(t < species_end)
        i = cands.index(a)
        cands[0], cands[i] = cands[i], cands[0]
        row["mask"][t, : len(cands)] = cands
        if not (lead and t == last):
            team.apply(a)
    return row


def row_of(buffer, r: int) -> dict:
    return {
        "action": buffer.action[r],
        "mask": buffer.mask[r],
        "policy": buffer.policy[r],
        "value": buffer.value[r, 0],
        "score": buffer.score[r, 0],
        "start": int(buffer.start[r, 0]),
        "end": int(buffer.end[r, 0]),
    }


def assert_row(got: dict, want: dict) -> None:
    for key in want:
        np.testing.assert_array_equal(got[key], want[key], err_msg=key)


def random_record(rng: random.Random, prefix=False, holes=False, junk=False, cut=False) -> bytes:
    """A well-formed record built by picking among the legal actions.

    prefix: the first few steps are unscored (replayed, not written);
    holes: some scored steps in the middle carry weight 0;
    junk: unused steps after the last scored one hold arbitrary actions;
    cut: the record stops after a move step, with no lead choice.
    """
    team = Team()
    actions = []
    while len(actions) < STEPS - 1:
        cands = team.candidates(len(team.slots) < 6)
        if not cands:
            break
        a = rng.choice(cands)
        actions.append(a)
        team.apply(a)
    actions.append(rng.choice(team.leads()))
    if cut:
        moves = [i for i, a in enumerate(actions) if LIST[a][1] != 0]
        actions = actions[: rng.choice(moves) + 1]
    policies = [rng.randint(1, 65535) for _ in actions]
    if prefix:
        for i in range(rng.randint(1, len(actions) - 1)):
            policies[i] = 0
    if holes:
        for i in range(1, len(actions) - 1):
            if rng.random() < 0.2:
                policies[i] = 0
    steps = list(zip(actions, policies))
    while len(steps) < STEPS:
        steps.append((rng.randrange(65536) if junk else 0, 0))
    return pack(steps, score=rng.randint(0, 2), value=rng.randrange(65536))
