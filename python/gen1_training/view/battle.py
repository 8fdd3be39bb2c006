"""A battle record replayed through the engine into turns: the states before
and after each update, the choices by name with their recorded statistics,
and what the update changed. The text log and the replay page both read
these turns, so they always say the same thing."""

from __future__ import annotations

from dataclasses import dataclass

import zodizadive

from . import engine
from .state import BOOST_TEXT, Battle, Side, choice_text, decode_battle, move_name, species_name, status_text

RESULTS = {0: "unfinished", 1: "player 1 won", 2: "player 2 won", 3: "a draw"}


class RecordError(ValueError):
    """A record that cannot be replayed; ``turn`` is the 1-based turn at fault
    or None when the record as a whole is malformed."""

    def __init__(self, reason: str, turn: int | None = None):
        super().__init__(reason if turn is None else f"turn {turn}: {reason}")
        self.reason, self.turn = reason, turn


@dataclass(frozen=True)
class Turn:
    number: int  # 1-based
    before: Battle
    after: Battle
    forced: tuple[bool, bool]  # the player was asked for a switch (a faint), not a move
    legal: tuple[tuple[int, ...], tuple[int, ...]]  # choice bytes in the engine's order
    labels: tuple[tuple[str, ...], tuple[str, ...]]
    played: tuple[int, int]  # index of each player's choice in its legal list
    nash: tuple[tuple[float, ...], tuple[float, ...]]
    empirical: tuple[tuple[float, ...], tuple[float, ...]]
    nash_value: float  # player 1's
    empirical_value: float
    iterations: int
    events: tuple[str, ...]


@dataclass(frozen=True)
class ReplayedBattle:
    start: Battle
    turns: tuple[Turn, ...]
    result: int  # the final result byte's type
    score: float  # player 1's: 1 won, 0 lost, 0.5 otherwise

    @property
    def final(self) -> Battle:
        return self.turns[-1].after if self.turns else self.start

    @property
    def outcome(self) -> str:
        return RESULTS.get(self.result, f"result type {self.result}")


def _legal(row) -> tuple[int, ...]:
    # A pass list is [0]; every other list holds only non-zero bytes.
    return tuple(int(c) for c in row if c) or (0,)


def replay(data: bytes, frame_count: int | None = None) -> ReplayedBattle:
    """Replays one record (bytes as ``read_battle_data`` gives them). Raises
    :class:`RecordError` naming the cause, and the turn where there is one,
    for a record that is malformed or whose choices the engine would not
    have listed."""
    data = bytes(data)
    if frame_count is None:
        frame_count = int.from_bytes(data[4:6], "little") if len(data) >= 6 else 0
    try:
        frames = zodizadive.BattleFrames.from_bytes(data, max(frame_count, 1))
    except RuntimeError as e:
        raise RecordError(str(e).removeprefix("BattleFrames.from_bytes: ")) from None
    n = frame_count
    if n and int(frames.k[n - 1, 0, 0]) == 0:
        raise RecordError(f"the header promises {n} turns but the record holds fewer")
    states = [bytes(frames.battle[i]) for i in range(n)]
    results = [int(frames.result[i, 0]) for i in range(n)]
    played_bytes = []
    u = 391
    for i in range(n):
        played_bytes.append((data[u + 1], data[u + 2]))
        u += 11 + 4 * (int(frames.k[i, 0, 0]) + int(frames.k[i, 1, 0]))
    # The replay trusts the record, so the first turn at fault is found here.
    legals, playeds = [], []
    for i in range(n):
        legal = (_legal(frames.choices[i, 0]), _legal(frames.choices[i, 1]))
        k = (int(frames.k[i, 0, 0]), int(frames.k[i, 1, 0]))
        played = []
        for p in (0, 1):
            if k[p] != len(legal[p]):
                raise RecordError(
                    f"player {p + 1} has {len(legal[p])} legal choices but the record gives {k[p]}", i + 1
                )
            if played_bytes[i][p] not in legal[p]:
                raise RecordError(
                    f"player {p + 1}'s choice {played_bytes[i][p]} is not one of its legal choices", i + 1
                )
            played.append(legal[p].index(played_bytes[i][p]))
        legals.append(legal)
        playeds.append(played)
    # The frames hold the states before each update; the last update is
    # applied here, checked, for the state after it.
    if n:
        final, result = engine.update(states[-1], bytes(frames.durations[n - 1]), *played_bytes[-1])
        if result == engine.RESULT_ERROR:
            raise RecordError("the engine refuses the recorded choices", n)
    else:
        final = data[6:390]
    decoded = [decode_battle(s) for s in states] + [decode_battle(final)]
    turns = []
    for i in range(n):
        legal, played = legals[i], playeds[i]
        k = (len(legal[0]), len(legal[1]))
        before, after = decoded[i], decoded[i + 1]
        forced = (results[i] >> 4 & 3 == 2, results[i] >> 6 & 3 == 2)
        turns.append(
            Turn(
                number=i + 1,
                before=before,
                after=after,
                forced=forced,
                legal=legal,
                labels=tuple(tuple(choice_text(before.sides[p], c) for c in legal[p]) for p in (0, 1)),
                played=(played[0], played[1]),
                nash=tuple(tuple(float(x) for x in frames.nash_policies[i, p, : k[p]]) for p in (0, 1)),
                empirical=tuple(
                    tuple(float(x) for x in frames.empirical_policies[i, p, : k[p]]) for p in (0, 1)
                ),
                nash_value=float(frames.nash_value[i, 0]),
                empirical_value=float(frames.empirical_value[i, 0]),
                iterations=int(frames.iterations[i, 0]),
                events=tuple(events(before, after, (played_bytes[i][0], played_bytes[i][1]), forced)),
            )
        )
    result = data[390] & 15
    score = 1.0 if result == 1 else 0.0 if result == 2 else 0.5
    return ReplayedBattle(decoded[0], tuple(turns), result, score)


_GAINED = {
    "SLP": "fell asleep",
    "SLP (Rest)": "fell asleep (Rest)",
    "PSN": "was poisoned",
    "TOX": "was badly poisoned",
    "BRN": "was burned",
    "FRZ": "was frozen",
    "PAR": "was paralysed",
}
_CURED = {"SLP": "woke up", "SLP (Rest)": "woke up", "FRZ": "thawed out"}


def _percent(hp: int, max_hp: int) -> str:
    return f"{100 * hp / max_hp:.1f}%" if max_hp else "?%"


def _side_events(player: int, before: Side, after: Side, choice: int, forced: bool) -> list[str]:
    who = f"P{player + 1}"
    out = []
    ai, aa = before.active_index, after.active_index
    if ai != aa and aa >= 0:
        new = after.party[aa].name
        if forced or ai < 0 or before.party[ai].hp == 0:
            out.append(f"{who} sent in {new}")
        else:
            out.append(f"{who} withdrew {before.party[ai].name} and sent in {new}")
    if choice & 3 == 1 and after.last_used_move and after.last_used_move != before.last_used_move:
        chosen = choice_text(before, choice)
        used = move_name(after.last_used_move)
        if used != chosen:
            out.append(f"{who}'s {chosen} became {used}")
    for pb, pa in zip(before.party, after.party):
        name = f"{who} {pa.name}"
        if pa.hp < pb.hp:
            lost = pb.hp - pa.hp
            out.append(
                f"{name} lost {lost} HP ({_percent(lost, pa.max_hp)}), now {pa.hp}/{pa.max_hp}"
                f" ({_percent(pa.hp, pa.max_hp)})"
            )
        elif pa.hp > pb.hp:
            gained = pa.hp - pb.hp
            out.append(
                f"{name} restored {gained} HP ({_percent(gained, pa.max_hp)}), now {pa.hp}/{pa.max_hp}"
                f" ({_percent(pa.hp, pa.max_hp)})"
            )
        if pb.hp and not pa.hp:
            out.append(f"{name} fainted")
            continue
        sb, sa = status_text(pb.status), status_text(pa.status)
        if sb != sa:
            if not sb:
                out.append(f"{name} {_GAINED[sa]}")
            elif not sa:
                out.append(f"{name} {_CURED.get(sb, 'was cured of ' + sb)}")
            else:
                out.append(f"{name}: {sb} became {sa}")
    if ai == aa and aa >= 0 and after.party[aa].hp:
        name = f"{who} {after.party[aa].name}"
        xb, xa = before.active, after.active
        for stat, old, new in zip(BOOST_TEXT, xb.boosts, xa.boosts):
            if old != new:
                change = new - old
                verb = "rose" if change > 0 else "fell"
                plural = "s" if abs(change) > 1 else ""
                out.append(f"{name}'s {BOOST_TEXT[stat]} {verb} {abs(change)} stage{plural} ({new:+d})")
        # Bad poison already shows as the status.
        for v in sorted(xa.volatiles - xb.volatiles - {"Toxic"}):
            out.append(f"{name}: {v} began")
        for v in sorted(xb.volatiles - xa.volatiles - {"Toxic"}):
            out.append(f"{name}: {v} ended")
        if (
            "substitute" in xa.volatiles
            and "substitute" in xb.volatiles
            and xa.substitute_hp < xb.substitute_hp
        ):
            out.append(f"{name}'s substitute took {xb.substitute_hp - xa.substitute_hp} damage")
        if xa.species != xb.species:
            out.append(f"{name} became {species_name(xa.species)}")
    return out


def events(before: Battle, after: Battle, played: tuple[int, int], forced: tuple[bool, bool]) -> list[str]:
    """What one update changed, side by side: switches, HP as points and
    percent, fainting, statuses gained and cured, stat stages, effects begun
    and ended. The states hold no order of events within a turn."""
    out = []
    for p in (0, 1):
        out += _side_events(p, before.sides[p], after.sides[p], played[p], forced[p])
    return out
