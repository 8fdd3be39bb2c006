"""A battle record replayed through the engine into turns: the states before
and after each update, the choices by name with their recorded statistics,
and what happened: in order from the engine's event trace where the engine
library has one (moves, switches, misses, critical hits, lost actions), then
what the update changed. The text log and the replay page both read these
turns, so they always say the same thing."""

from __future__ import annotations

from dataclasses import dataclass

import numpy as np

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
    traced: bool = False  # the events come with the engine's trace, in order

    @property
    def final(self) -> Battle:
        return self.turns[-1].after if self.turns else self.start

    @property
    def outcome(self) -> str:
        return RESULTS.get(self.result, f"result type {self.result}")


def _legal(row) -> tuple[int, ...]:
    # A pass list is [0]; every other list holds only non-zero bytes.
    return tuple(int(c) for c in row if c) or (0,)


def read_frames(data: bytes, frame_count: int):
    """The record's ``BattleFrames`` and each turn's two choice bytes, the
    record checked turn by turn: every choice one the engine would have
    listed, every count of legal choices the record's. Raises
    :class:`RecordError` naming the cause and the turn at fault."""
    try:
        frames = zodizadive.BattleFrames.from_bytes(data, max(frame_count, 1))
    except RuntimeError as e:
        raise RecordError(str(e).removeprefix("BattleFrames.from_bytes: ")) from None
    n = frame_count
    if n and int(frames.k[n - 1, 0, 0]) == 0:
        raise RecordError(f"the header promises {n} turns but the record holds fewer")
    k = np.asarray(frames.k[:n, :, 0], dtype=np.int64)
    # Each update: 11 bytes and 4 per legal choice; its choices at +1 and +2.
    offsets = 391 + np.concatenate(([0], np.cumsum(11 + 4 * k.sum(axis=1))[:-1])).astype(np.int64)
    raw = np.frombuffer(data, dtype=np.uint8)
    played = np.stack([raw[offsets + 1], raw[offsets + 2]], axis=1) if n else np.zeros((0, 2), np.uint8)
    played_bytes = played.tolist()
    # The replay trusts the record, so the first turn at fault is found here:
    # the counts of legal choices, and each choice among its list (a pass
    # list is [0]), for all turns at once, then the first fault named.
    choices = np.asarray(frames.choices[:n])
    nonzero = np.count_nonzero(choices, axis=2)
    listed = np.maximum(nonzero, 1)
    found = ((choices == played[:, :, None]) & (choices != 0)).any(axis=2) | ((played == 0) & (nonzero == 0))
    faults = np.flatnonzero(((listed != k) | ~found).any(axis=1))
    if faults.size:
        i = int(faults[0])
        for p in (0, 1):
            if k[i, p] != listed[i, p]:
                raise RecordError(
                    f"player {p + 1} has {listed[i, p]} legal choices but the record gives {k[i, p]}", i + 1
                )
            if not found[i, p]:
                raise RecordError(
                    f"player {p + 1}'s choice {played_bytes[i][p]} is not one of its legal choices", i + 1
                )
    return frames, played_bytes


def _traces(states, frames, played_bytes, first: int) -> list[tuple[bytes, tuple]] | None:
    """Each update's state after it and its events, through the engine
    library's traced update; None when that library's updates do not give
    the module's states (a module linked against another engine), as its
    events would then describe another battle."""
    out = []
    for j, state in enumerate(states):
        i = first + j
        after, result, events = engine.traced_update(state, bytes(frames.durations[i]), *played_bytes[i])
        if result == engine.RESULT_ERROR:
            raise RecordError("the engine refuses the recorded choices", i + 1)
        if j + 1 < len(states) and after != states[j + 1]:
            return None
        out.append((after, events))
    return out


def replay(data: bytes, frame_count: int | None = None) -> ReplayedBattle:
    """Replays one record (bytes as ``read_battle_data`` gives them). Raises
    :class:`RecordError` naming the cause, and the turn where there is one,
    for a record that is malformed or whose choices the engine would not
    have listed."""
    return _replay_from(data, 0, frame_count)[0]


def _replay_from(data: bytes, first: int, frame_count: int | None = None) -> tuple[ReplayedBattle, int]:
    """As :func:`replay`, with only the turns from index ``first`` on run again
    and described (the whole record is still checked), and the record's turn
    count beside it: a log that grows a turn at a time costs each turn once."""
    data = bytes(data)
    if frame_count is None:
        frame_count = int.from_bytes(data[4:6], "little") if len(data) >= 6 else 0
    frames, played_bytes = read_frames(data, frame_count)
    n = frame_count
    first = min(max(first, 0), n)
    states = [bytes(frames.battle[i]) for i in range(first, n)]
    results = [int(frames.result[i, 0]) for i in range(n)]
    legals, playeds = [], []
    for i in range(first, n):
        legal = (_legal(frames.choices[i, 0]), _legal(frames.choices[i, 1]))
        legals.append(legal)
        playeds.append([legal[p].index(played_bytes[i][p]) for p in (0, 1)])
    # The frames hold the states before each update; the last update is
    # applied here, checked, for the state after it. With the engine's trace,
    # every update is run again for its events.
    traces = _traces(states, frames, played_bytes, first) if states and engine.has_trace() else None
    traced = traces is not None or (not states and engine.has_trace())
    if traces:
        final = traces[-1][0]
    elif states:
        final, result = engine.update(states[-1], bytes(frames.durations[n - 1]), *played_bytes[-1])
        if result == engine.RESULT_ERROR:
            raise RecordError("the engine refuses the recorded choices", n)
    elif n:
        final = None  # no turn left to describe
    else:
        final = data[6:390]
    decoded = [decode_battle(s) for s in states] + ([decode_battle(final)] if final is not None else [])
    start = decoded[0] if first == 0 else decode_battle(bytes(frames.battle[0]))
    turns = []
    for i in range(first, n):
        j = i - first
        legal, played = legals[j], playeds[j]
        k = (len(legal[0]), len(legal[1]))
        before, after = decoded[j], decoded[j + 1]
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
                events=tuple(
                    events(
                        before,
                        after,
                        (played_bytes[i][0], played_bytes[i][1]),
                        forced,
                        traces[j][1] if traces else None,
                    )
                ),
            )
        )
    result = data[390] & 15
    score = 1.0 if result == 1 else 0.0 if result == 2 else 0.5
    return ReplayedBattle(start, tuple(turns), result, score, traced), n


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


def _side_events(
    player: int, before: Side, after: Side, choice: int, forced: bool, traced: bool
) -> list[str]:
    who = f"P{player + 1}"
    out = []
    ai, aa = before.active_index, after.active_index
    # The trace names switches and the moves called by others, in order.
    if ai != aa and aa >= 0 and not traced:
        new = after.party[aa].name
        if forced or ai < 0 or before.party[ai].hp == 0:
            out.append(f"{who} sent in {new}")
        else:
            out.append(f"{who} withdrew {before.party[ai].name} and sent in {new}")
    if (
        not traced
        and choice & 3 == 1
        and after.last_used_move
        and after.last_used_move != before.last_used_move
    ):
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


_CANT = {
    engine.CANT_SLEEP: "is fast asleep",
    engine.CANT_FROZEN: "is frozen solid",
    engine.CANT_BOUND: "can't move: it is bound",
    engine.CANT_FLINCH: "flinched",
    engine.CANT_PARALYSIS: "is fully paralysed",
    engine.CANT_RECHARGE: "must recharge",
    engine.CANT_HAZE: "lost its action: Haze cured it before it moved",
}
_OUTCOMES = {engine.CRIT: "a critical hit!", engine.MISS: "missed"}


def _trace_lines(before: Battle, trace, forced: tuple[bool, bool]) -> list[str]:
    """The engine's events of one update as lines in their order; what befell
    a move (a miss, a critical hit, its hits, a failure) joins its line."""
    active = [before.sides[p].active_index for p in (0, 1)]

    def name(p: int) -> str:
        party = before.sides[p].party
        return f"P{p + 1} {party[active[p]].name}" if 0 <= active[p] < len(party) else f"P{p + 1}"

    out: list[str] = []
    open_move = None  # (player, move) of the last line, while outcomes may join it
    joined = False  # that line has an outcome already
    for kind, p, move, value in trace:
        if kind in (engine.MISS, engine.CRIT, engine.HITS, engine.FAIL):
            if kind == engine.HITS:
                what = f"hit {value} times"
            elif kind == engine.FAIL:
                what = f"no effect on {name(1 - p)}" if value == 1 else "failed"
            else:
                what = _OUTCOMES[kind]
            if open_move == (p, move):
                out[-1] += ("; " if joined else ": ") + what
            else:
                out.append(f"{name(p)}'s {move_name(move)}: {what}")
                open_move = (p, move)
            joined = True
            continue
        open_move = None
        if kind == engine.SWITCH:
            side = before.sides[p]
            new = side.party[value - 1].name if 1 <= value <= len(side.party) else f"member {value}"
            old = active[p]
            if old == value - 1:
                out.append(f"P{p + 1} sent out {new}")
            elif forced[p] or not 0 <= old < len(side.party) or side.party[old].hp == 0:
                out.append(f"P{p + 1} sent in {new}")
            else:
                out.append(f"P{p + 1} withdrew {side.party[old].name} and sent in {new}")
            active[p] = value - 1
        elif kind == engine.MOVE:
            out.append(f"{name(p)} used {move_name(move)}" + (" (charging)" if value == 1 else ""))
            open_move, joined = (p, move), False
        elif kind == engine.CANT_MOVE:
            if value == engine.CANT_DISABLED:
                out.append(f"{name(p)}'s {move_name(move)} is disabled")
            else:
                out.append(f"{name(p)} {_CANT.get(value, 'could not move')}")
        elif kind == engine.CONFUSION:
            out.append(f"{name(p)} hurt itself in its confusion")
    return out


def events(
    before: Battle, after: Battle, played: tuple[int, int], forced: tuple[bool, bool], trace=None
) -> list[str]:
    """What happened in one update: with the engine's trace (a sequence of
    (kind, player, move, value)), its events in order first; then what the
    update changed, side by side: switches (without a trace), HP as points and
    percent, fainting, statuses gained and cured, stat stages, effects begun
    and ended. The states alone hold no order of events within a turn."""
    traced = trace is not None
    out = _trace_lines(before, trace, forced) if traced else []
    for p in (0, 1):
        out += _side_events(p, before.sides[p], after.sides[p], played[p], forced[p], traced)
    return out
