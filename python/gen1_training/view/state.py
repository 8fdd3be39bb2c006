"""The engine's 384 battle bytes, decoded into plain values: the one decoder
of the battle layout that the log and the replay page read."""

from __future__ import annotations

import struct
from dataclasses import dataclass

import zodizadive

BATTLE_SIZE = 384
SIDE_SIZE = 184
POKEMON_SIZE = 24
ACTIVE = 144
ORDER = 176
STRUGGLE = 165

# The policy labels are the 164 move names, then the 151 species names.
_MOVES = zodizadive.policy_dim_labels[:164]
_SPECIES = zodizadive.policy_dim_labels[164:]
TYPES = (
    "Normal Fighting Flying Poison Ground Rock Bug Ghost Fire Water Grass Electric Psychic Ice Dragon".split()
)
STAT_NAMES = ("hp", "atk", "def", "spe", "spc")
BOOST_NAMES = ("atk", "def", "spe", "spc", "acc", "eva")
BOOST_TEXT = {
    "atk": "Attack",
    "def": "Defense",
    "spe": "Speed",
    "spc": "Special",
    "acc": "accuracy",
    "eva": "evasion",
}
# Volatile bits worth showing, by bit.
VOLATILES = {
    0: "Bide",
    1: "thrashing",
    4: "charging",
    5: "binding",
    6: "invulnerable",
    7: "confused",
    8: "Mist",
    9: "Focus Energy",
    10: "substitute",
    11: "recharging",
    12: "Rage",
    13: "Leech Seed",
    14: "Toxic",
    15: "Light Screen",
    16: "Reflect",
    17: "transformed",
}


def move_name(move: int) -> str:
    if move == STRUGGLE:
        return "Struggle"
    return _MOVES[move - 1] if 1 <= move <= 164 else f"move {move}"


def species_name(species: int) -> str:
    return _SPECIES[species - 1] if 1 <= species <= 151 else f"species {species}"


def status_text(status: int) -> str:
    """Short status of a party status byte: '' for none."""
    if status & 7:
        return "SLP" if not status & 0x80 else "SLP (Rest)"
    if status & 0x08:
        return "TOX" if status & 0x80 else "PSN"
    if status & 0x10:
        return "BRN"
    if status & 0x20:
        return "FRZ"
    if status & 0x40:
        return "PAR"
    return ""


@dataclass(frozen=True)
class Pokemon:
    species: int
    level: int
    stats: tuple[int, ...]  # hp (the maximum), atk, def, spe, spc
    moves: tuple[tuple[int, int], ...]  # (move, PP left) of each filled slot
    hp: int
    status: int
    types: tuple[int, ...]

    @property
    def name(self) -> str:
        return species_name(self.species)

    @property
    def max_hp(self) -> int:
        return self.stats[0]


@dataclass(frozen=True)
class Active:
    species: int
    types: tuple[int, ...]
    stats: tuple[int, ...]
    boosts: tuple[int, ...]  # stages in BOOST_NAMES order
    volatiles: frozenset[str]
    substitute_hp: int
    disabled_slot: int  # 1-4, 0 when none
    moves: tuple[tuple[int, int], ...]


@dataclass(frozen=True)
class Side:
    party: tuple[Pokemon, ...]  # in build order; never reordered
    order: tuple[int, ...]  # 1-based party index at each position; position 0 is active
    active: Active
    last_used_move: int

    @property
    def active_index(self) -> int:
        """Party index (0-based) of the active Pokemon, -1 when there is none."""
        return self.order[0] - 1 if self.order and 1 <= self.order[0] <= len(self.party) else -1

    def at_slot(self, slot: int) -> Pokemon | None:
        """The Pokemon a switch to slot 2-6 brings in."""
        if not 2 <= slot <= 6:
            return None
        entry = self.order[slot - 1] if slot - 1 < len(self.order) else 0
        return self.party[entry - 1] if 1 <= entry <= len(self.party) else None


@dataclass(frozen=True)
class Battle:
    sides: tuple[Side, Side]
    turn: int


def _types(byte: int) -> tuple[int, ...]:
    a, b = byte & 15, byte >> 4
    return (a,) if a == b else (a, b)


def _moves(raw: bytes) -> tuple[tuple[int, int], ...]:
    return tuple((raw[i], raw[i + 1]) for i in range(0, 8, 2) if raw[i])


def _pokemon(raw: bytes) -> Pokemon:
    stats = struct.unpack_from("<5H", raw, 0)
    (hp,) = struct.unpack_from("<H", raw, 18)
    return Pokemon(raw[21], raw[23], stats, _moves(raw[10:18]), hp, raw[20], _types(raw[22]))


def _stage(nibble: int) -> int:
    return nibble - 16 if nibble & 8 else nibble


def _active(raw: bytes) -> Active:
    stats = struct.unpack_from("<5H", raw, 0)
    (boosts,) = struct.unpack_from("<I", raw, 12)
    (vol,) = struct.unpack_from("<Q", raw, 16)
    return Active(
        species=raw[10],
        types=_types(raw[11]),
        stats=stats,
        boosts=tuple(_stage((boosts >> (4 * i)) & 15) for i in range(6)),
        volatiles=frozenset(name for bit, name in VOLATILES.items() if vol >> bit & 1),
        substitute_hp=(vol >> 40) & 0xFF,
        disabled_slot=(vol >> 56) & 7,
        moves=_moves(raw[24:32]),
    )


def _side(raw: bytes) -> Side:
    party = tuple(
        _pokemon(raw[i * POKEMON_SIZE : (i + 1) * POKEMON_SIZE])
        for i in range(6)
        if raw[i * POKEMON_SIZE + 21]  # an empty party place has no species
    )
    order = tuple(raw[ORDER : ORDER + 6])
    return Side(party, order, _active(raw[ACTIVE : ACTIVE + 32]), raw[183])


def decode_battle(data: bytes) -> Battle:
    """The battle bytes as a :class:`Battle`; raises ValueError for a wrong length."""
    if len(data) != BATTLE_SIZE:
        raise ValueError(f"battle bytes must be {BATTLE_SIZE} long, not {len(data)}")
    data = bytes(data)
    (turn,) = struct.unpack_from("<H", data, 368)
    return Battle((_side(data[:SIDE_SIZE]), _side(data[SIDE_SIZE : 2 * SIDE_SIZE])), turn)


def choice_text(side: Side, choice: int) -> str:
    """A choice byte of this side, by name, read against the state it was made in."""
    kind, data = choice & 3, choice >> 2
    # While locked the one move choice is slot 1's byte, whatever runs.
    locked = side.active.volatiles & {"thrashing", "charging", "recharging", "Rage"}
    if choice == 5 and locked:
        if "recharging" in locked:
            return "recharge"
        return f"{move_name(side.last_used_move)} (locked)" if side.last_used_move else "locked move"
    if kind == 1:
        if data == 0:
            return "Struggle"
        moves = side.active.moves
        return move_name(moves[data - 1][0]) if data <= len(moves) else f"move slot {data}"
    if kind == 2:
        target = side.at_slot(data)
        return f"switch to {target.name}" if target else f"switch to slot {data}"
    return "pass"
