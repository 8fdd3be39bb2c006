"""The self-contained replay page and the data-set summary page: one HTML
file each, the data inlined as JSON, no outside asset."""

from __future__ import annotations

import html
import json
from importlib import resources

from .battle import ReplayedBattle
from .state import BOOST_NAMES, TYPES, Battle, move_name, status_text

# Every text status_text gives, by index.
STATUSES = ("", "SLP", "SLP (Rest)", "PSN", "TOX", "BRN", "FRZ", "PAR")


def _template(name: str) -> str:
    return resources.files(__package__).joinpath(name).read_text(encoding="utf-8")


def _state(battle: Battle) -> list:
    """Per side: active party index, HP and status of each party member, the
    active's stages, effects and substitute HP."""
    out = []
    for side in battle.sides:
        out.append(
            {
                "a": side.active_index,
                "hp": [m.hp for m in side.party],
                "st": [STATUSES.index(status_text(m.status)) for m in side.party],
                "b": list(side.active.boosts),
                "v": sorted(side.active.volatiles),
                "sub": side.active.substitute_hp if "substitute" in side.active.volatiles else 0,
            }
        )
    return out


def _deltas(states: list) -> list:
    """Each state after the first as only the fields that changed since the
    one before; the page fills in the rest."""
    out = states[:1]
    for before, after in zip(states, states[1:]):
        out.append([{k: v for k, v in a.items() if b[k] != v} for b, a in zip(before, after)])
    return out


def _thousandths(xs) -> list[int]:
    return [round(1000 * x) for x in xs]


def page_data(battle: ReplayedBattle, title: str) -> dict:
    # Choice labels and events repeat turn after turn: each is stored once.
    labels: dict[str, int] = {}

    def label(text: str) -> int:
        return labels.setdefault(text, len(labels))

    teams = [
        [
            {
                "name": m.name,
                "max": m.max_hp,
                "level": m.level,
                "types": [TYPES[t] for t in m.types if t < len(TYPES)],
                "moves": [move_name(mv) for mv, _ in m.moves],
            }
            for m in side.party
        ]
        for side in battle.start.sides
    ]
    turns = [
        {
            "c": [[label(x) for x in t.labels[0]], [label(x) for x in t.labels[1]]],
            "p": list(t.played),
            "f": [int(f) for f in t.forced],
            "n": [_thousandths(t.nash[0]), _thousandths(t.nash[1])],
            "e": [_thousandths(t.empirical[0]), _thousandths(t.empirical[1])],
            "v": round(t.nash_value, 3),
            "ve": round(t.empirical_value, 3),
            "it": t.iterations,
            "ev": [label(e) for e in t.events],
        }
        for t in battle.turns
    ]
    return {
        "title": title,
        "outcome": battle.outcome,
        "score": battle.score,
        "traced": battle.traced,
        "boosts": list(BOOST_NAMES),
        "statuses": list(STATUSES),
        "teams": teams,
        "labels": list(labels),
        "states": _deltas([_state(battle.start)] + [_state(t.after) for t in battle.turns]),
        "turns": turns,
    }


def _fill(template: str, title: str, data: dict) -> str:
    # "</" cannot end the inline script early once escaped.
    payload = json.dumps(data, separators=(",", ":")).replace("</", "<\\/")
    return template.replace("__TITLE__", html.escape(title)).replace("__DATA__", payload)


def replay_page(battle: ReplayedBattle, title: str) -> str:
    """The replay page of one replayed battle, as HTML text."""
    return _fill(_template("replay.html"), title, page_data(battle, title))


def summary_page(summary: dict, title: str) -> str:
    """The data-set summary page of :func:`~gen1_training.view.summarize`'s
    figures, as HTML text."""
    return _fill(_template("summary.html"), title, summary)
