"""Live battles: observations against the replay of the records they write,
refusals that change nothing, and the threaded stepper against single battles."""

import random
import subprocess
import sys
import textwrap

import numpy
import pytest

import zodizadive

ROW = ("pokemon", "active", "hp", "choice_indices")

# Three members with only a few moves each, so switches and Struggle come often.
SMALL_TEAM = [(25, [85]), (143, [34, 156]), (6, [53, 14, 163, 89])]


def play(battle, rng, with_policies=False):
    """Plays battle to its end with random legal choices; yields the
    observation before each update and the update's arguments."""
    while not battle.finished:
        c1, c2 = battle.choices(0), battle.choices(1)
        kwargs = {}
        if with_policies:
            kwargs = {
                "policy1": [rng.random() for _ in c1],
                "policy2": [rng.random() for _ in c2],
                "value": rng.random(),
            }
        yield battle.encode(), kwargs
        battle.update(rng.choice(c1), rng.choice(c2), **kwargs)


def test_observation_equals_the_row_of_its_record():
    rng = random.Random(7)
    battles = [zodizadive.LiveBattle.random(seed) for seed in range(40)]
    battles += [zodizadive.LiveBattle(SMALL_TEAM, SMALL_TEAM[::-1], seed=s) for s in range(10)]
    for i, battle in enumerate(battles):
        with_policies = i % 2 == 0
        seen = list(play(battle, rng, with_policies))
        assert battle.turn == len(seen) > 0
        frames = zodizadive.EncodedBattleFrames.from_bytes(battle.record(), battle.turn)
        for t, (obs, kwargs) in enumerate(seen):
            for name in ROW:
                assert numpy.array_equal(obs[name], getattr(frames, name)[t]), (i, t, name)
            if with_policies:
                k = len(kwargs["policy1"])
                expected = numpy.round(numpy.array(kwargs["policy1"]) * 65535) / 65535
                numpy.testing.assert_allclose(frames.nash_policies[t, 0, :k], expected, atol=1e-6)
                numpy.testing.assert_allclose(frames.empirical_value[t, 0], kwargs["value"], atol=1e-4)
            else:
                assert frames.nash_policies[t, 0, : frames.k[t, 0, 0]].sum() == pytest.approx(1.0)
        winner = {1: 1.0, 2: 0.0}.get(battle.result & 15, 0.5)
        assert frames.score[0, 0] == winner


def test_records_are_read_back_from_a_battle_data_file(tmp_path):
    rng = random.Random(1)
    battles = [zodizadive.LiveBattle.random(seed) for seed in (5, 6)]
    for b in battles:
        list(play(b, rng))
    unfinished = zodizadive.LiveBattle.random(9)
    unfinished.update(unfinished.choices(0)[0], unfinished.choices(1)[0])
    battles.append(unfinished)
    path = tmp_path / "live.bin"
    path.write_bytes(b"".join(b.record() for b in battles))
    read = zodizadive.read_battle_data(str(path))
    assert [(r, n) for r, n in read] == [(b.record(), b.turn) for b in battles]
    assert read[2][0][390] & 15 == 0  # an unfinished battle: no result yet


def test_same_seed_same_battle_and_the_state_it_exposes():
    a, b = zodizadive.LiveBattle.random(11), zodizadive.LiveBattle.random(11)
    assert a.state == b.state and len(a.state) == 384 and a.durations == bytes(8)
    assert a.state != zodizadive.LiveBattle.random(12).state
    assert a.turn == 0 and a.result == 0x50 and not a.finished
    assert int.from_bytes(a.state[368:370], "little") == 1  # the leads are out


def refusals():
    def illegal_1(b):
        b.update(255, b.choices(1)[0])

    def illegal_2(b):
        b.update(b.choices(0)[0], 3)

    def short_policy(b):
        b.update(b.choices(0)[0], b.choices(1)[0], policy1=[1.0])

    def bad_policy(b):
        b.update(b.choices(0)[0], b.choices(1)[0], policy2=[-0.5] * len(b.choices(1)))

    def bad_value(b):
        b.update(b.choices(0)[0], b.choices(1)[0], value=float("nan"))

    def bad_player(b):
        b.choices(2)

    return [
        (illegal_1, ValueError, r"choice 255 is not among player 1's legal choices \["),
        (illegal_2, ValueError, "choice 3 is not among player 2's"),
        (short_policy, ValueError, "policy1 has 1 entries for 9 legal choices"),
        (bad_policy, ValueError, r"policy2: entry 0 is not in \[0, 1\]"),
        (bad_value, ValueError, r"value is not in \[0, 1\]"),
        (bad_player, ValueError, "player is 0 or 1, not 2"),
    ]


@pytest.mark.parametrize("call, error, message", refusals(), ids=lambda x: getattr(x, "__name__", ""))
def test_bad_updates_are_refused_and_change_nothing(call, error, message):
    b = zodizadive.LiveBattle.random(3)
    before = (b.state, b.durations, b.turn, b.record(), b.choices(0))
    with pytest.raises(error, match=message):
        call(b)
    assert (b.state, b.durations, b.turn, b.record(), b.choices(0)) == before


def test_a_finished_battle_refuses_another_update():
    b = zodizadive.LiveBattle.random(4)
    list(play(b, random.Random(0)))
    record = b.record()
    with pytest.raises(RuntimeError, match="the battle is over"):
        b.update(0, 0)
    assert b.record() == record and b.choices(0) == [0] == b.choices(1)


BAD_TEAMS = [
    ([], ValueError, "team1: a team has 1 to 6 members, not 0"),
    ([(s, [33]) for s in (19, 20, 16, 17, 18, 21, 22)], ValueError, "1 to 6 members, not 7"),
    ([(150, [94])], ValueError, "member 1: species 150 is not allowed in OU"),
    ([(0, [33])], ValueError, "species 0 is not allowed"),
    ([(-3, [33])], ValueError, "species -3 is not allowed"),
    ([(25, [85]), (25, [85])], ValueError, "member 2: species 25 is already member 1"),
    ([(25, [])], ValueError, "1 to 4 moves, not 0"),
    ([(143, [34, 156, 89, 38, 63])], ValueError, "1 to 4 moves, not 5"),
    ([(25, [94])], ValueError, "move 94 is not in the OU pool of species 25"),
    ([(25, [85, 85])], ValueError, "move 85 is given twice"),
    ([(25, [300])], ValueError, "move 300 is not in the OU pool"),
    ([(2**40, [33])], ValueError, "species 1000000 is not allowed"),
    ("Pikachu", TypeError, "sequence of \\(species, moves\\) pairs"),
    ([(25,)], TypeError, "member 1 is not a \\(species, moves\\) pair"),
    ([("Pikachu", [85])], TypeError, "species and moves are integers"),
    # Each names the team, the member and what is wrong with it.
    ([1, 2], TypeError, r"team1: member 1 is not a \(species, moves\) pair \(it is a int\)"),
    ((1, 14), TypeError, r"team1: member 1 is not a \(species, moves\) pair \(it is a int\)"),
    ((1, None), TypeError, r"team1: member 1 is not a \(species, moves\) pair \(it is a int\)"),
    ([(25, 85)], TypeError, "team1: member 1: the moves are a sequence of integers, not a int"),
    ([(25, [85]), (1, None)], TypeError, "team1: member 2: the moves are .* not a NoneType"),
    ([(25, [85, None])], TypeError, "team1: member 1: species and moves are integers; move 2 is a NoneType"),
    ([(2.0, [85])], TypeError, "team1: member 1: species and moves are integers; the species is a float"),
]


@pytest.mark.parametrize("team, error, message", BAD_TEAMS)
def test_teams_that_break_the_format_are_refused(team, error, message):
    with pytest.raises(error, match=message):
        zodizadive.LiveBattle(team, SMALL_TEAM)


@pytest.mark.parametrize("name", ["random", "greedy", "search:iterations=200", "search-v1:iterations=200"])
def test_builtin_players_pick_legal_choices_and_repeat_with_their_seed(name):
    picks = []
    for _ in range(2):
        player = zodizadive.BuiltinPlayer(name, seed=1)
        b = zodizadive.LiveBattle.random(2)
        while not b.finished and b.turn < 40:
            i, j = player.choose(b, 0), player.choose(b, 1)
            assert 0 <= i < len(b.choices(0)) and 0 <= j < len(b.choices(1))
            b.update(b.choices(0)[i], b.choices(1)[j])
        picks.append(b.record())
    assert picks[0] == picks[1]


def test_unknown_players_are_refused():
    assert zodizadive.BuiltinPlayer.names() == [
        "random",
        "greedy",
        "search",
        "search-v1",
        "oracle-greedy",
        "network",
    ]
    with pytest.raises(
        ValueError,
        match="unknown player 'nobody'; the built-in players are random, greedy, search, search-v1, oracle-greedy, network",
    ):
        zodizadive.BuiltinPlayer("nobody")
    with pytest.raises(ValueError, match="unknown player"):
        zodizadive.BattleStepper(2, opponent="nobody")


@pytest.mark.parametrize(
    "name, options, error, message",
    [
        (
            "search",
            {"iteration": 5},
            ValueError,
            r"no option 'iteration'; its options are iterations=N \(default 1000\)",
        ),
        ("greedy", {"iterations": 5}, ValueError, "it takes no options"),
        (
            "search",
            {"iterations": 0},
            ValueError,
            r"iterations='0': expected a whole number in 1\.\.16777216",
        ),
        ("search", {"iterations": 2.5}, ValueError, "expected a whole number"),
        ("search", {"selector": "ucb"}, ValueError, "expected exp3 or rm"),
        ("search", {"prior": "damage"}, ValueError, "expected none or greedy or network"),
        ("search", {"temperature": -1}, ValueError, "expected a number in 0..1e"),
        ("search", {"iterations": True}, TypeError, "a number, a string or a path, not bool"),
        ("search:iterations", {}, ValueError, "expected name=value"),
    ],
)
def test_player_options_are_checked(name, options, error, message):
    with pytest.raises(error, match=message):
        zodizadive.BuiltinPlayer(name, **options)
    if error is ValueError and not options:
        with pytest.raises(ValueError, match=message):
            zodizadive.BattleStepper(2, opponent=name)


def test_player_options_reach_the_player():
    assert zodizadive.BuiltinPlayer.options("search")["iterations"] == "1000"
    assert zodizadive.BuiltinPlayer.options("random") == {}
    # The greedy prior is the open tree's default; search-v1 plays as it did.
    assert [zodizadive.BuiltinPlayer.options(k)["prior"] for k in ("search", "search-v1")] == [
        "greedy",
        "none",
    ]
    # The same options by keyword or in the name play the same choices.
    picks = []
    for player in (
        zodizadive.BuiltinPlayer("search", 4, iterations=300, selector="rm", temperature=0.5),
        zodizadive.BuiltinPlayer("search:iterations=300,selector=rm", 4, temperature=0.5),
    ):
        b = zodizadive.LiveBattle.random(5)
        while not b.finished and b.turn < 20:
            b.update(b.choices(0)[player.choose(b, 0)], b.choices(1)[0])
        picks.append(b.record())
    assert picks[0] == picks[1]
    stepper = zodizadive.BattleStepper(3, threads=1, opponent="search:iterations=50")
    stepper.reset(1)
    stepper.step(numpy.zeros(3, numpy.int64))


@pytest.mark.parametrize(
    "cls, args",
    [
        (zodizadive.LiveBattle, (SMALL_TEAM, SMALL_TEAM)),
        (zodizadive.BuiltinPlayer, ("random",)),
        (zodizadive.BattleStepper, (2,)),
    ],
    ids=lambda c: getattr(c, "__name__", ""),
)
def test_bare_new_is_refused(cls, args):
    with pytest.raises(TypeError, match=r"__new__\(\) alone gives an unusable object"):
        cls.__new__(cls)
    assert isinstance(type("Sub", (cls,), {})(*args), cls)


# -- the stepper ---------------------------------------------------------------

BATCH = ROW + ("choices", "mask", "counts", "reward", "done", "result", "turn")


def snapshot(stepper):
    return {name: getattr(stepper, name).copy() for name in BATCH}


def random_actions(stepper, rng, width):
    counts = stepper.counts[:, :width].astype(numpy.int64)
    actions = (rng.random(counts.shape) * counts).astype(numpy.int64)
    return actions[:, 0] if width == 1 else actions


def test_stepper_rows_are_the_battles_its_seeds_name():
    stepper = zodizadive.BattleStepper(6, threads=3)
    stepper.reset(seed=42)
    battles = [zodizadive.LiveBattle.random(stepper.battle_seed(i)) for i in range(6)]
    rng = numpy.random.default_rng(0)
    ended = 0
    for _ in range(400):
        for i, b in enumerate(battles):
            obs = b.encode()
            for name in ROW:
                assert numpy.array_equal(getattr(stepper, name)[i], obs[name]), (i, name)
            assert stepper.counts[i].tolist() == [len(b.choices(0)), len(b.choices(1))]
            assert stepper.choices[i, 0, : stepper.counts[i, 0]].tolist() == b.choices(0)
            assert stepper.mask[i].sum(axis=1).tolist() == stepper.counts[i].tolist()
            assert stepper.turn[i] == b.turn
        actions = random_actions(stepper, rng, 2)
        for i, b in enumerate(battles):
            b.update(b.choices(0)[actions[i, 0]], b.choices(1)[actions[i, 1]])
        stepper.step(actions)
        for i, b in enumerate(battles):
            if b.finished:
                # Replaced at once: the row holds the next battle's start.
                ended += 1
                assert stepper.done[i] and stepper.result[i] == b.result
                assert stepper.reward[i].tolist() == {1: [1, -1], 2: [-1, 1]}.get(b.result & 15, [0, 0])
                battles[i] = zodizadive.LiveBattle.random(stepper.battle_seed(i))
                assert stepper.battle_seed(i) != 0 and stepper.turn[i] == 0
            else:
                assert not stepper.done[i] and stepper.result[i] == 0
                assert stepper.reward[i].tolist() == [0, 0]
    assert ended >= 6


@pytest.mark.parametrize("opponent, steps", [("random", 150), ("greedy", 150), ("search", 12)])
def test_stepper_gives_the_same_battles_for_any_thread_count(opponent, steps):
    # Each thread has its own opponent, reused across the battles it steps.
    runs = []
    for threads in (1, 4):
        stepper = zodizadive.BattleStepper(9, threads=threads, opponent=opponent)
        assert stepper.threads == threads
        stepper.reset(seed=5)
        rng = numpy.random.default_rng(3)
        for _ in range(steps):
            stepper.step(random_actions(stepper, rng, 1))
        runs.append(snapshot(stepper))
    for name in BATCH:
        assert numpy.array_equal(runs[0][name], runs[1][name]), name
    stepper.reset(seed=6)
    assert not numpy.array_equal(stepper.pokemon, runs[1]["pokemon"])


def test_stepper_rewrites_rows_the_caller_changed_and_splits_large_batches_alike():
    # A caller that writes into the arrays between steps (normalising in
    # place, say) gets every element back from the next step. 200 battles on
    # 3 threads also splits the batch on whole cache lines of the one-byte
    # arrays.
    clean = zodizadive.BattleStepper(200, threads=1, opponent="random")
    scribbled = zodizadive.BattleStepper(200, threads=3, opponent="random")
    clean.reset(seed=8)
    scribbled.reset(seed=8)
    rng = numpy.random.default_rng(1)
    for step in range(40):
        for name in BATCH:
            a = getattr(scribbled, name)
            if step % 2:
                a[step % 200 :: 7] = 1  # a few rows, the rest left as they were
            else:
                a.fill(numpy.nan if a.dtype.kind == "f" else 3)
        actions = random_actions(clean, rng, 1)
        clean.step(actions)
        scribbled.step(actions)
        for name in BATCH:
            assert numpy.array_equal(getattr(clean, name), getattr(scribbled, name)), (step, name)


@pytest.mark.parametrize("call", ["step", "reset"])
def test_stepper_arrays_cannot_be_resized_while_its_workers_write_them(call):
    # Another thread resizes an array the moment the call lets it run (the
    # long switch interval keeps it waiting until then): refused during the
    # call; one done between calls makes the next call fail.
    script = textwrap.dedent(f"""
        import sys, threading, numpy, zodizadive as z
        import time
        sys.setswitchinterval(30)
        s = z.BattleStepper(4096, threads=2, opponent="random")
        s.reset(seed=1)
        refused, go, done = [], threading.Event(), threading.Event()
        def resize():
            go.wait()
            while not done.is_set():
                try:
                    s.pokemon.resize((1,), refcheck=False)
                    return
                except ValueError:
                    refused.append(1)
                    time.sleep(0.001)  # lets the call end
        t = threading.Thread(target=resize)
        t.start()
        outcomes = []
        for _ in range(3):
            go.set()
            try:
                s.{call}(numpy.zeros(4096, numpy.int64)) if "{call}" == "step" else s.reset(seed=2)
                outcomes.append("ok")
            except ValueError as e:
                outcomes.append(str(e))
        done.set()
        t.join()
        print(bool(refused), outcomes[0], outcomes[-1])
    """)
    proc = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    refused, first, last = proc.stdout.split(" ", 2)
    assert (refused, first) == ("True", "ok")
    assert last.strip() in ("ok", "array has been resized")


def test_stepper_refuses_bad_actions_and_steps_nothing():
    stepper = zodizadive.BattleStepper(4, threads=2)
    with pytest.raises(RuntimeError, match="call reset"):
        stepper.step(numpy.zeros((4, 2), numpy.int64))
    stepper.reset(seed=1)
    before = snapshot(stepper)
    legal = numpy.zeros((4, 2), numpy.int64)
    over = legal.copy()
    over[2, 1] = stepper.counts[2, 1]
    for actions, error, message in [
        (over, ValueError, "battle 2, player 2: action 9 is not one of its 9 legal choices"),
        (legal - 1, ValueError, "battle 0, player 1: action -1"),
        (legal[:, 0], ValueError, r"shape \(4,\), expected \(4, 2\)"),
        (numpy.zeros((3, 2), numpy.int64), ValueError, r"expected \(4, 2\)"),
        (legal.astype(float), TypeError, "integers, not dtype float64"),
        ("x", TypeError, "integers"),
    ]:
        with pytest.raises(error, match=message):
            stepper.step(actions)
        after = snapshot(stepper)
        assert all(numpy.array_equal(before[n], after[n]) for n in BATCH)
    stepper.step(legal.astype(numpy.uint8))  # any integer dtype
    assert stepper.turn.tolist() == [1, 1, 1, 1]
    with pytest.raises(IndexError, match="index 4 is beyond the 4 battles"):
        stepper.battle_seed(4)
    with pytest.raises(ValueError, match="size must be at least 1"):
        zodizadive.BattleStepper(0)


def test_stepper_against_an_opponent_takes_player_one_actions_only():
    stepper = zodizadive.BattleStepper(3, threads=1, opponent="random")
    assert stepper.opponent == "random"
    stepper.reset(seed=2)
    with pytest.raises(ValueError, match=r"expected \(3,\) \(player 2 is the built-in opponent\)"):
        stepper.step(numpy.zeros((3, 2), numpy.int64))
    stepper.step(numpy.zeros(3, numpy.int64))
    assert stepper.turn.tolist() == [1, 1, 1]


def test_stepper_arrays_made_read_only_are_refused():
    stepper = zodizadive.BattleStepper(2, threads=1)
    stepper.reset()
    stepper.hp.flags.writeable = False
    with pytest.raises(ValueError, match="not writeable"):
        stepper.step(numpy.zeros((2, 2), numpy.int64))
    assert stepper.turn.tolist() == [0, 0]
