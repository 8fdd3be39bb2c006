"""Figures of a whole data set for the summary page: battle lengths, wins by
side, the recorded value against the outcome, the most used species and
moves."""

from __future__ import annotations

from collections import Counter
from collections.abc import Callable

import numpy as np

from .battle import RecordError, read_frames
from .state import decode_battle, move_name

# Offsets into the battle bytes: a side's active record, its volatiles and
# move slots, the side's last used move.
_SIDE = 184
_VOLATILES = 144 + 16
_ACTIVE_MOVES = 144 + 24
_LAST_USED = 183
# Thrashing, charging and Rage lock the choice to slot 1's byte; recharging
# uses no move.
_LOCKS = (1 << 1) | (1 << 4) | (1 << 12)
_RECHARGING = 1 << 11


def summarize(
    records: list[tuple[bytes, int]], progress: Callable[[int, int], None] | None = None, bins: int = 10
) -> dict:
    """The summary of a list of (record bytes, frame count) pairs; raises
    :class:`~gen1_training.view.RecordError` with ``index`` set for a record
    that cannot be replayed, after the same turn-by-turn check as a replay
    (every choice a legal one), so a record the log refuses is refused here
    too. ``progress(done, total)`` is called now and then."""
    lengths, results = [], Counter()
    species, moves = Counter(), Counter()
    value_sum, score_sum, count = np.zeros(bins), np.zeros(bins), np.zeros(bins, dtype=np.int64)
    total = len(records)
    for index, (data, n) in enumerate(records):
        try:
            frames, _ = read_frames(data, n)
        except RecordError as e:
            e.index = index
            raise
        lengths.append(n)
        result = data[390] & 15
        results[{1: "player 1", 2: "player 2", 3: "draw"}.get(result, "unfinished")] += 1
        for side in decode_battle(data[6:390]).sides:
            species.update(m.name for m in side.party)
        if n:
            score = 1.0 if result == 1 else 0.0 if result == 2 else 0.5
            values = frames.nash_value[:n, 0].astype(np.float64)
            b = np.minimum((values * bins).astype(np.int64), bins - 1)
            np.add.at(value_sum, b, values)
            np.add.at(score_sum, b, score)
            np.add.at(count, b, 1)
            moves.update(_moves_used(data, frames, n))
        if progress and (index + 1) % 1000 == 0:
            progress(index + 1, total)
    return {
        "records": total,
        "turns": int(sum(lengths)),
        "lengths": lengths,
        "results": dict(results),
        "calibration": [
            {
                "low": i / bins,
                "high": (i + 1) / bins,
                "turns": int(count[i]),
                "value": float(value_sum[i] / count[i]) if count[i] else None,
                "score": float(score_sum[i] / count[i]) if count[i] else None,
            }
            for i in range(bins)
        ],
        "species": species.most_common(20),
        "moves": moves.most_common(20),
    }


def _moves_used(data: bytes, frames, n: int) -> list[str]:
    """The move of every move choice played, read from the active Pokemon's
    slot in the state the choice was made in."""
    out = []
    u = 391
    for i in range(n):
        for p in (0, 1):
            c = data[u + 1 + p]
            if c & 3 == 1:
                slot = c >> 2
                state = frames.battle[i]
                volatiles = int.from_bytes(
                    bytes(state[p * _SIDE + _VOLATILES : p * _SIDE + _VOLATILES + 8]), "little"
                )
                if volatiles & _RECHARGING:
                    continue
                if volatiles & _LOCKS and c == 5:
                    out.append(move_name(int(state[p * _SIDE + _LAST_USED])))
                elif slot == 0:
                    out.append("Struggle")
                else:
                    out.append(move_name(int(state[p * _SIDE + _ACTIVE_MOVES + 2 * (slot - 1)])))
        u += 11 + 4 * (int(frames.k[i, 0, 0]) + int(frames.k[i, 1, 0]))
    return out
