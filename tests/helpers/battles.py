"""Builds engine battle bytes for tests: party records, active records, sides.

Party record (24): u16 hp atk def spe spc, 4 x (move, pp), u16 hp, status,
species, types, level. Active record (32): u16 stats, species, types,
u32 boosts, u64 volatiles, 4 x (move, pp). Side (184): six party records,
the active record, order[6], last selected move, last used move.
"""

from __future__ import annotations

import struct

STATS = (300, 200, 150, 250, 100)


def moves_bytes(moves) -> bytes:
    moves = list(moves) + [(0, 0)] * (4 - len(moves))
    return b"".join(bytes([m, pp]) for m, pp in moves)


def pokemon(species=143, hp=None, stats=STATS, moves=((1, 35),), status=0, types=0, level=100) -> bytes:
    hp = stats[0] if hp is None else hp
    return (
        struct.pack("<5H", *stats)
        + moves_bytes(moves)
        + struct.pack("<HBBBB", hp, status, species, types, level)
    )


def active(member: bytes, boosts=0, volatiles=0, moves=None, stats=None, types=None) -> bytes:
    """The active record of a party member as it enters, with overrides."""
    stats = struct.unpack_from("<5H", member) if stats is None else stats
    types = member[22] if types is None else types
    moves = member[10:18] if moves is None else moves_bytes(moves)
    return struct.pack("<5HBBIQ", *stats, member[21], types, boosts, volatiles) + bytes(moves)


def side(party, order=None, active_record=None, last_selected=0) -> bytes:
    party = list(party)
    order = list(range(1, len(party) + 1)) if order is None else list(order)
    order += [0] * (6 - len(order))
    if active_record is None:
        active_record = active(party[order[0] - 1]) if order[0] else bytes(32)
    party += [bytes(24)] * (6 - len(party))
    out = b"".join(party) + active_record + bytes(order) + bytes([last_selected, 0])
    assert len(out) == 184
    return out


def battle(side1: bytes, side2: bytes, turn=1, seed=0x1234) -> bytes:
    return side1 + side2 + struct.pack("<HHIQ", turn, 0, 0, seed)
