"""Battles to look at: a record replayed through the engine into turns, shown
as a readable log (:func:`record_text`, :class:`LiveLog` for a battle being
played) or a self-contained replay page (:func:`replay_page`), and a data
set as a summary page (:func:`summarize`, :func:`summary_page`). The command
``zodizadive-view`` does the same from the shell."""

from .battle import RecordError, ReplayedBattle, Turn, replay
from .page import replay_page, summary_page
from .state import decode_battle
from .summary import summarize
from .text import LiveLog, battle_text, record_text, turn_text

__all__ = [
    "LiveLog",
    "RecordError",
    "ReplayedBattle",
    "Turn",
    "battle_text",
    "decode_battle",
    "record_text",
    "replay",
    "replay_page",
    "summarize",
    "summary_page",
    "turn_text",
]
