"""A plain NumPy decoder of engine battle bytes into the network's feature
vectors, written apart from the module to check its encoders."""

from __future__ import annotations

import numpy as np

F = np.float32
BOOSTS = [
    (25, 100),
    (28, 100),
    (33, 100),
    (40, 100),
    (50, 100),
    (66, 100),
    (1, 1),
    (15, 10),
    (2, 1),
    (25, 10),
    (3, 1),
    (35, 10),
    (4, 1),
]
FLAG_BITS = [0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]


def u16(b, o):
    return int(b[o]) | int(b[o + 1]) << 8


def stats(b):
    return [F(u16(b, 0)) / F(703)] + [F(u16(b, 2 * i)) / F(999) for i in range(1, 5)]


def pokemon_vector(rec, sleep):
    v = np.zeros(198, F)
    v[0:5] = stats(rec)
    for slot in range(4):
        move, pp = int(rec[10 + 2 * slot]), int(rec[11 + 2 * slot])
        if 1 <= move <= 164:
            v[4 + move] = 1.0 if pp else 0.0
    s = int(rec[20])
    if s & 7 == 0 and s:
        v[169 + [bit for bit in range(8) if s >> bit & 1][0] - 3] = 1
    elif s & 0x80:
        v[183 - (s & 7)] = 1
    elif s and sleep:  # asleep with no observed turn has no position
        v[172 + sleep] = 1
    v[183 + (rec[22] & 15)] = 1
    v[183 + (rec[22] >> 4)] = 1
    return v


def active_vector(rec, word):
    v = np.zeros(229, F)
    v[0:5] = stats(rec)
    v[5 + (rec[11] & 15)] = 1
    v[5 + (rec[11] >> 4)] = 1
    boosts = int.from_bytes(bytes(rec[12:16]), "little")
    for i in range(6):
        stage = (boosts >> 4 * i) & 15
        stage = stage - 16 if stage >= 8 else stage
        num, den = BOOSTS[stage + 6]
        v[20 + i] = F(num) / F(den) * (F(0.25) if i < 4 else F(0.33333334))
    vol = int.from_bytes(bytes(rec[16:24]), "little")
    for i, bit in enumerate(FLAG_BITS):
        v[26 + i] = vol >> bit & 1
    v[42] = F(vol >> 24 & 0xFFFF) / F(65535)
    v[43] = F(vol >> 40 & 0xFF) / F(177)
    v[44] = F((vol >> 59) * 0.0625)
    moves = [(int(rec[24 + 2 * s]), int(rec[25 + 2 * s])) for s in range(4)]
    for move, pp in moves:
        if 1 <= move <= 164:
            v[44 + move] = 1.0 if pp else 0.0
    disabled = vol >> 56 & 7
    if disabled:
        v[44 + moves[disabled - 1][0]] = 0
    for base, shift, width in [(208, 18, 3), (213, 21, 4), (221, 25, 3), (224, 28, 3)]:
        counter = word >> shift & (1 << width) - 1
        if counter:
            v[base + counter] = 1
    return v


def choice_index(side, x):
    order = side[176:182]
    if x & 3 == 1:
        slot = x >> 2
        return 0 if slot == 0 else max(int(side[24 * (order[0] - 1) + 10 + 2 * (slot - 1)]) - 1, 0)
    if x & 3 == 2:
        return 163 + int(side[24 * (order[(x >> 2) - 1] - 1) + 21])
    return 0


def frame(battle, durations, choices, k):
    """pokemon [2, 6, 198], active [2, 1, 229], hp [2, 6, 1], choice_indices [2, 9]."""
    pokemon = np.zeros((2, 6, 198), F)
    active = np.zeros((2, 1, 229), F)
    hp = np.zeros((2, 6, 1), F)
    indices = np.full((2, 9), 315, np.int64)
    for p in range(2):
        side = battle[184 * p : 184 * (p + 1)]
        word = int.from_bytes(bytes(durations[4 * p : 4 * p + 4]), "little")
        for j in range(6):
            entry = side[176 + j]
            if not entry:
                continue
            rec = side[24 * (entry - 1) : 24 * entry]
            if u16(rec, 18) == 0:
                continue
            hp[p, j, 0] = F(u16(rec, 18)) / F(u16(rec, 0))
            pokemon[p, j] = pokemon_vector(rec, word >> 3 * j & 7)
            if j == 0:
                active[p, 0] = active_vector(side[144:176], word)
        for c in range(k[p]):
            indices[p, c] = choice_index(side, int(choices[p][c]))
    return pokemon, active, hp, indices
