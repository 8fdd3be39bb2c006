"""The battle viewer: the replayed turns against an independent replay, the
events of hand-made state changes, the log of a live battle, the pages and
the command's refusals."""

import os
import random
import struct
import subprocess
import sys

import pytest
from battle_files import write_battles
from battles import active, battle, pokemon, side
from engine_calls import update

import zodizadive
from gen1_training.view import LiveLog, battle_text, decode_battle, engine, record_text, replay, replay_page
from gen1_training.view.battle import events
from gen1_training.view.cli import main
from gen1_training.view.state import move_name


@pytest.fixture(scope="module")
def battle_file(tmp_path_factory):
    return write_battles(tmp_path_factory.mktemp("view") / "b.data", 6, 3)


def hp_of(battle_bytes, p, i):
    return struct.unpack_from("<H", battle_bytes, p * 184 + i * 24 + 18)[0]


def test_turns_follow_the_engine_update_by_update(battle_file):
    for data, n in zodizadive.read_battle_data(battle_file):
        replayed = replay(data, n)
        assert len(replayed.turns) == n
        state, durations, u = data[6:390], bytes(8), 391
        for turn in replayed.turns:
            c1, c2 = data[u + 1], data[u + 2]
            assert turn.legal[0][turn.played[0]] == c1 and turn.legal[1][turn.played[1]] == c2
            state, durations, _ = update(state, durations, c1, c2)
            for p in (0, 1):
                for i, mon in enumerate(turn.after.sides[p].party):
                    assert mon.hp == hp_of(state, p, i)
                    if mon.hp != turn.before.sides[p].party[i].hp:
                        # Every HP change is in the log with the HP it left.
                        assert any(f"{mon.name} " in e and f"now {mon.hp}/" in e for e in turn.events)
            m, k = data[u] & 15, data[u] >> 4
            u += 11 + 4 * (m + k + 2)
        text = record_text(data, n)
        assert text.count("\nTurn ") == n and text.rstrip().endswith(f"after {n} turns")


def mon(**kw):
    return pokemon(**kw)


SNORLAX, CHANSEY = mon(species=143), mon(species=113)


def two_sides(a_party, b_party=(CHANSEY,), a_active=None, a_order=None):
    return decode_battle(battle(side(a_party, order=a_order, active_record=a_active), side(b_party)))


@pytest.mark.parametrize(
    "after, played, forced, expected",
    [
        (
            two_sides([mon(species=143, hp=150)]),
            (5, 5),
            (False, False),
            "P1 Snorlax lost 150 HP (50.0%), now 150/300 (50.0%)",
        ),
        (two_sides([mon(species=143, hp=0)]), (5, 5), (False, False), "P1 Snorlax fainted"),
        (two_sides([mon(species=143, status=0x40)]), (5, 5), (False, False), "P1 Snorlax was paralysed"),
        (two_sides([mon(species=143, status=0x88)]), (5, 5), (False, False), "P1 Snorlax was badly poisoned"),
        (
            two_sides([SNORLAX], a_active=active(SNORLAX, boosts=0xE2)),
            (5, 5),
            (False, False),
            "P1 Snorlax's Attack rose 2 stages (+2)",
        ),
        (
            two_sides([SNORLAX], a_active=active(SNORLAX, boosts=0xE0)),
            (5, 5),
            (False, False),
            "P1 Snorlax's Defense fell 2 stages (-2)",
        ),
        (
            two_sides([SNORLAX], a_active=active(SNORLAX, volatiles=1 << 7)),
            (5, 5),
            (False, False),
            "P1 Snorlax: confused began",
        ),
        (
            two_sides([SNORLAX, CHANSEY], a_order=[2, 1]),
            (10, 5),
            (False, False),
            "P1 withdrew Snorlax and sent in Chansey",
        ),
        (two_sides([SNORLAX, CHANSEY], a_order=[2, 1]), (10, 0), (True, False), "P1 sent in Chansey"),
    ],
)
def test_events_of_one_update(after, played, forced, expected):
    before = two_sides([SNORLAX, CHANSEY] if len(after.sides[0].party) == 2 else [SNORLAX])
    assert expected in events(before, after, played, forced)


def test_statuses_cured_read_as_such():
    asleep = two_sides([mon(species=143, status=0x02)])
    frozen = two_sides([mon(species=143, status=0x20)])
    healthy = two_sides([SNORLAX])
    assert events(asleep, healthy, (5, 5), (False, False)) == ["P1 Snorlax woke up"]
    assert events(frozen, healthy, (5, 5), (False, False)) == ["P1 Snorlax thawed out"]


BODY_SLAM, FURY_ATTACK, THRASH, METRONOME, THUNDERBOLT = 34, 31, 37, 118, 85


@pytest.mark.parametrize(
    "trace, expected",
    [
        (
            [(engine.MOVE, 0, BODY_SLAM, 0), (engine.CRIT, 0, BODY_SLAM, 0)],
            [f"P1 Snorlax used {move_name(BODY_SLAM)}: a critical hit!"],
        ),
        (
            [(engine.MOVE, 0, BODY_SLAM, 0), (engine.MISS, 0, BODY_SLAM, 0)],
            [f"P1 Snorlax used {move_name(BODY_SLAM)}: missed"],
        ),
        (
            [
                (engine.MOVE, 0, FURY_ATTACK, 0),
                (engine.CRIT, 0, FURY_ATTACK, 0),
                (engine.HITS, 0, FURY_ATTACK, 3),
            ],
            [f"P1 Snorlax used {move_name(FURY_ATTACK)}: a critical hit!; hit 3 times"],
        ),
        (
            [(engine.MOVE, 1, BODY_SLAM, 0), (engine.FAIL, 1, BODY_SLAM, 1)],
            [f"P2 Chansey used {move_name(BODY_SLAM)}: no effect on P1 Snorlax"],
        ),
        (
            [(engine.MOVE, 0, METRONOME, 0), (engine.MOVE, 0, THUNDERBOLT, 0)],
            [f"P1 Snorlax used {move_name(METRONOME)}", f"P1 Snorlax used {move_name(THUNDERBOLT)}"],
        ),
        ([(engine.CANT_MOVE, 0, 0, engine.CANT_PARALYSIS)], ["P1 Snorlax is fully paralysed"]),
        ([(engine.CANT_MOVE, 1, 0, engine.CANT_SLEEP)], ["P2 Chansey is fast asleep"]),
        (
            [(engine.CANT_MOVE, 0, THRASH, engine.CANT_DISABLED)],
            [f"P1 Snorlax's {move_name(THRASH)} is disabled"],
        ),
        ([(engine.CONFUSION, 1, 0, 40)], ["P2 Chansey hurt itself in its confusion"]),
        # Who went first: the switch, then the move, by the newcomer's name.
        (
            [(engine.SWITCH, 0, 0, 2), (engine.MOVE, 1, BODY_SLAM, 0), (engine.MOVE, 0, BODY_SLAM, 0)],
            [
                "P1 withdrew Snorlax and sent in Chansey",
                f"P2 Chansey used {move_name(BODY_SLAM)}",
                f"P1 Chansey used {move_name(BODY_SLAM)}",
            ],
        ),
    ],
)
def test_trace_lines_in_order(trace, expected):
    before = two_sides([SNORLAX, CHANSEY])
    lines = events(before, before, (5, 5), (False, False), trace)
    assert lines == expected


def test_the_log_follows_the_trace_and_falls_back_without_it(battle_file, monkeypatch):
    records = zodizadive.read_battle_data(battle_file)
    traced = [replay(data, n) for data, n in records]
    with monkeypatch.context() as m:
        m.setattr(engine, "has_trace", lambda: False)
        plain = [replay(data, n) for data, n in records]
        # The fallback says what it lacks, in the log and on the page.
        assert battle_text(plain[0]).startswith("(Without the engine's event trace")
        assert '"traced":false' in replay_page(plain[0], "x")
    # Nor is a trace used whose updates are not the module's.
    with monkeypatch.context() as m:
        real = engine.traced_update
        m.setattr(engine, "traced_update", lambda b, *a: (lambda r: (b"\0" + r[0][1:], *r[1:]))(real(b, *a)))
        assert [replay(data, n).traced for data, n in records] == [n < 2 for _, n in records]
    assert not battle_text(traced[0]).startswith("(") and '"traced":true' in replay_page(traced[0], "x")
    luck = []
    for t, u in zip(traced, plain):
        assert t.traced and not u.traced
        for a, b in zip(t.turns, u.turns):
            # What the states show stays, after the events in order; the
            # switches read the same from the trace.
            kept = [e for e in b.events if not e.startswith(("P1's ", "P2's "))]
            switches = [e for e in kept if "sent in" in e]
            assert sorted(e for e in a.events if "sent in" in e) == sorted(switches)
            rest = [e for e in kept if "sent in" not in e]
            assert a.events[len(a.events) - len(rest) :] == tuple(rest)
            for p in (0, 1):
                # A player who chose a move used it or was stopped, unless it fainted first.
                mover = a.before.sides[p].party[a.before.sides[p].active_index] if not a.forced[p] else None
                if mover and a.legal[p][a.played[p]] & 3 == 1:
                    acted = [
                        e for e in a.events if e.startswith(f"P{p + 1} {mover.name}") and "lost" not in e
                    ]
                    fainted = any(f"P{p + 1} {mover.name} fainted" in e for e in a.events)
                    assert acted or fainted or any(f"P{2 - p} " in e and "fainted" in e for e in a.events)
            luck += [e for e in a.events if "critical hit" in e or "missed" in e]
    assert luck, "some hit or miss of luck in these battles"


def test_live_log_gives_each_turn_once_as_played():
    rng = random.Random(4)
    live = zodizadive.LiveBattle.random(21)
    log = LiveLog(live)
    assert log.new_text() == ""
    pieces = []
    while not live.finished and live.turn < 400:
        live.update(rng.choice(live.choices(0)), rng.choice(live.choices(1)))
        text = log.new_text()
        assert text.startswith(f"Turn {live.turn}:") and text.count("Turn ") == 1
        pieces.append(text)
    assert live.finished and log.new_text() == ""
    # Each turn described once, from the turn before it: together the pieces
    # end the whole log exactly, its result line included.
    whole = record_text(live.record())
    assert whole.endswith("\n\n" + "\n\n".join(p.removesuffix("\n") for p in pieces) + "\n")
    assert pieces[-1].split("\n\n")[-1].startswith("Result: ")


def test_page_is_one_file_with_nothing_from_outside(battle_file):
    data, n = zodizadive.read_battle_data(battle_file)[0]
    page = replay_page(replay(data, n), "a </script> title")
    # The SVG namespace is a name, never fetched.
    lowered = page.lower().replace('"http://www.w3.org/2000/svg"', "")
    for outside in ("http://", "https://", "<link", " src=", "@import", "url("):
        assert outside not in lowered
    assert "a &lt;/script&gt; title" in page and page.count("</script>") == 2


def run_view(*args, capsys):
    code = main([str(a) for a in args])
    captured = capsys.readouterr()
    return code, captured.out, captured.err


def test_text_page_summary_and_pick_write_their_output(battle_file, tmp_path, capsys):
    code, out, _ = run_view(battle_file, "--record", 2, "--text", capsys=capsys)
    data, n = zodizadive.read_battle_data(battle_file)[2]
    assert code == 0 and out == record_text(data, n)
    lengths = [n for _, n in zodizadive.read_battle_data(battle_file)]
    for pick in ("longest", "closest", "swing"):
        page = tmp_path / f"{pick}.html"
        assert run_view(battle_file, "--pick", pick, "-o", page, capsys=capsys)[0] == 0
        assert page.read_text().startswith("<!DOCTYPE html>")
    assert f"record {lengths.index(max(lengths))}" in (tmp_path / "longest.html").read_text()
    summary = tmp_path / "summary.html"
    assert run_view(battle_file, "--summary", "-o", summary, capsys=capsys)[0] == 0
    assert f'"records":{len(lengths)}' in summary.read_text()


def damaged(battle_file, tmp_path):
    """Record 1 with player 1's first choice made one it could not have made."""
    records = zodizadive.read_battle_data(battle_file)
    bad = bytearray(records[1][0])
    bad[392] = 0xFD  # a switch to slot 63
    path = tmp_path / "damaged.data"
    path.write_bytes(records[0][0] + bytes(bad))
    return path


@pytest.mark.parametrize(
    "make, args, message",
    [
        (lambda f, t: f, ("--record", 6, "--text"), "record 6 is out of range: the file holds 6 records"),
        (lambda f, t: f, ("--record", -1, "-o", "OUT"), "record -1 is out of range"),
        (damaged, ("--record", 1, "-o", "OUT"), "record 1: turn 1: player 1's choice 253 is not one of"),
        # The summary runs the same check over every turn.
        (damaged, ("--summary", "-o", "OUT"), "record 1: turn 1: player 1's choice 253 is not one of"),
        (
            lambda f, t: (t / "text.data").write_text("not battles\n") and t / "text.data",
            ("--text",),
            "runs past the end of the file",
        ),
        (lambda f, t: t / "missing.data", ("-o", "OUT"), "no such file"),
    ],
)
def test_refusals_name_the_file_record_and_cause_and_write_nothing(
    battle_file, tmp_path, capsys, make, args, message
):
    path = make(battle_file, tmp_path)
    out = tmp_path / "out.html"
    code, stdout, err = run_view(path, *[out if a == "OUT" else a for a in args], capsys=capsys)
    assert code == 2 and stdout == ""
    assert err.startswith(f"zodizadive-view: {path}: ") and message in err
    assert not out.exists() and not [p for p in os.listdir(tmp_path) if p.startswith(".zodizadive-view")]


def test_the_installed_command_is_the_same_entry(battle_file, tmp_path):
    exe = os.path.join(os.path.dirname(sys.executable), "zodizadive-view")
    out = subprocess.run([exe, battle_file, "--record", "99", "--text"], capture_output=True, text=True)
    assert out.returncode == 2 and "record 99 is out of range" in out.stderr and out.stdout == ""


def test_a_locked_choice_is_not_named_after_slot_1():
    from gen1_training.view.state import choice_text

    for bit, label in ((4, "locked move"), (11, "recharge")):
        locked = two_sides([SNORLAX], a_active=active(SNORLAX, volatiles=1 << bit)).sides[0]
        assert choice_text(locked, 5) == label
    assert choice_text(two_sides([SNORLAX]).sides[0], 5) == "Pound"
