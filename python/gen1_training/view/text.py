"""The readable log: one block per turn, from the replayed turns."""

from __future__ import annotations

from .battle import ReplayedBattle, Turn, _replay_from, replay
from .state import Side, status_text


def _active_line(player: int, side: Side) -> str:
    i = side.active_index
    if i < 0:
        return f"P{player + 1} (no active Pokemon)"
    mon = side.party[i]
    status = status_text(mon.status)
    stages = " ".join(
        f"{name}{stage:+d}"
        for name, stage in zip(("atk", "def", "spe", "spc", "acc", "eva"), side.active.boosts)
        if stage
    )
    extra = "".join(f" {x}" for x in (status, stages) if x)
    return f"P{player + 1} {mon.name} {mon.hp}/{mon.max_hp}{extra}"


def turn_text(turn: Turn) -> str:
    lines = [
        f"Turn {turn.number}: value {turn.nash_value:.3f} Nash, {turn.empirical_value:.3f} empirical"
        f" ({turn.iterations} iterations)"
    ]
    for p in (0, 1):
        j = turn.played[p]
        forced = " (forced switch)" if turn.forced[p] else ""
        lines.append(
            f"  {_active_line(p, turn.before.sides[p])}: {turn.labels[p][j]}{forced}"
            f"  [Nash {turn.nash[p][j]:.3f}, empirical {turn.empirical[p][j]:.3f}]"
        )
    lines += [f"    {e}" for e in turn.events]
    return "\n".join(lines)


def battle_text(battle: ReplayedBattle) -> str:
    """The whole log of a replayed battle, ending with its result."""
    blocks = []
    if not battle.traced:
        blocks.append(
            "(Without the engine's event trace: each turn lists what it changed, in no order within the"
            " turn, without critical hits or misses.)"
        )
    for p, side in enumerate(battle.start.sides):
        team = ", ".join(f"{m.name} ({m.max_hp} HP)" for m in side.party)
        blocks.append(f"P{p + 1}: {team}")
    blocks += [turn_text(t) for t in battle.turns]
    blocks.append(f"Result: {battle.outcome} after {len(battle.turns)} turns")
    return "\n\n".join(blocks) + "\n"


def record_text(data: bytes, frame_count: int | None = None) -> str:
    """The readable log of one battle record (bytes as ``read_battle_data``
    gives them); raises :class:`~gen1_training.view.RecordError` for a record
    that cannot be replayed."""
    return battle_text(replay(data, frame_count))


class LiveLog:
    """The log of a ``zodizadive.LiveBattle`` as it is played: each call of
    :meth:`new_text` gives the blocks of the turns played since the last one."""

    def __init__(self, battle):
        self.battle = battle
        self.shown = 0

    def new_text(self) -> str:
        replayed, turns = _replay_from(self.battle.record(), self.shown)
        fresh = replayed.turns
        self.shown = turns
        text = "\n\n".join(turn_text(t) for t in fresh)
        if self.battle.finished and fresh:
            text += f"\n\nResult: {replayed.outcome} after {turns} turns"
        return text + "\n" if text else ""
