"""zodizadive-view: a battle record as a readable log or a replay page, or a
whole file as a summary page."""

from __future__ import annotations

import argparse
import os
import sys
import tempfile

import numpy as np

import zodizadive

from ..errors import BattleDataError
from ..files import read_battle_data
from .battle import RecordError, replay
from .page import replay_page, summary_page
from .summary import summarize
from .text import battle_text

PROG = "zodizadive-view"


class ViewError(Exception):
    """A failure to report in one line, with exit status 2."""


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog=PROG,
        description="Show one battle of a battle data file as a readable log (--text) or a self-contained "
        "replay page (-o battle.html), or the whole file as a summary page (--summary -o summary.html).",
    )
    p.add_argument("file", help="battle data file")
    which = p.add_mutually_exclusive_group()
    which.add_argument("--record", type=int, metavar="N", help="the record at index N, counting from 0")
    which.add_argument(
        "--pick",
        choices=("longest", "closest", "swing"),
        help="the longest battle, the closest (the winner kept the least HP), or the one where "
        "player 1's recorded value swung most from one turn to the next",
    )
    p.add_argument(
        "--text", action="store_true", help="write the readable log (to standard output without -o)"
    )
    p.add_argument("--summary", action="store_true", help="a summary page of the whole file")
    p.add_argument("-o", "--output", metavar="PATH", help="the file to write")
    return p


def _hp_left(side) -> float:
    return sum(m.hp / m.max_hp for m in side.party if m.max_hp)


def _pick(path: str, records, how: str) -> int:
    if how == "longest":
        return int(np.argmax([n for _, n in records]))
    best, best_key = 0, None
    for i, (data, n) in enumerate(records):
        if how == "swing":
            frames = _frames(path, i, data, n)
            values = frames.nash_value[:n, 0]
            key = float(np.max(np.abs(np.diff(values)))) if n > 1 else 0.0
        else:
            battle = _replay(path, i, data, n)
            # Finished battles first, then the least HP left to the winner.
            if battle.result in (1, 2):
                key = -_hp_left(battle.final.sides[battle.result - 1])
            else:
                key = -float("inf")
        if best_key is None or key > best_key:
            best, best_key = i, key
    return best


def _frames(path, index, data, n):
    try:
        return zodizadive.BattleFrames.from_bytes(data, max(n, 1))
    except RuntimeError as e:
        raise ViewError(
            f"{path}: record {index}: {str(e).removeprefix('BattleFrames.from_bytes: ')}"
        ) from None


def _replay(path, index, data, n):
    try:
        return replay(data, n)
    except RecordError as e:
        raise ViewError(f"{path}: record {index}: {e}") from None


def _write(path: str, text: str) -> None:
    """All or nothing: the text goes to a temporary file beside path, renamed
    over it once whole."""
    directory = os.path.dirname(os.path.abspath(path))
    try:
        fd, tmp = tempfile.mkstemp(prefix=".zodizadive-view-", dir=directory)
    except OSError as e:
        raise ViewError(f"{path}: cannot be written: {e.strerror or e}") from None
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException as e:
        os.unlink(tmp)
        if isinstance(e, OSError):
            raise ViewError(f"{path}: cannot be written: {e.strerror or e}") from None
        raise


def run(argv: list[str] | None = None) -> None:
    args = _parser().parse_args(argv)
    path = args.file
    if not args.text and not args.output:
        raise ViewError("say what to write: --text for the log, or -o PATH for a page")
    if args.summary and (args.text or args.record is not None or args.pick):
        raise ViewError("--summary covers the whole file; it takes no --text, --record or --pick")
    try:
        records = read_battle_data(path)
    except BattleDataError as e:
        raise ViewError(f"{e} (not a readable battle data file)") from None
    if not records:
        raise ViewError(f"{path}: holds no records")
    name = os.path.basename(path)
    if args.summary:

        def progress(done, total):
            print(f"{PROG}: {done} of {total} records", file=sys.stderr)

        try:
            figures = summarize(records, progress if len(records) >= 5000 else None)
        except RecordError as e:
            raise ViewError(f"{path}: record {e.index}: {e}") from None
        figures["title"] = name
        _write(args.output, summary_page(figures, name))
        return
    if args.pick:
        index = _pick(path, records, args.pick)
    else:
        index = 0 if args.record is None else args.record
        if not 0 <= index < len(records):
            raise ViewError(
                f"{path}: record {index} is out of range: the file holds {len(records)} records "
                f"(0 to {len(records) - 1})"
            )
    data, n = records[index]
    battle = _replay(path, index, data, n)
    if args.text:
        text = battle_text(battle)
        if args.output:
            _write(args.output, text)
        else:
            sys.stdout.write(text)
        return
    _write(args.output, replay_page(battle, f"{name} record {index}"))


def main(argv: list[str] | None = None) -> int:
    try:
        run(argv)
    except ViewError as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
