"""The network as a player and as the search's leaf value, at every door:
BuiltinPlayer, the stepper's opponent, the writer tool, the tournament and
the shard generator. A tiny untrained weight file stands in for a trained one."""

import subprocess

import numpy
import pytest
from test_live import random_actions, snapshot
from test_write_battles import WRITER, records, updates

import zodizadive
from gen1_training import model, tournament
from gen1_training.shards import generate


@pytest.fixture(scope="module")
def weights(tmp_path_factory):
    path = tmp_path_factory.mktemp("net") / "w.npz"
    model.save_weights(path, model.init_weights(7))
    return str(path)


@pytest.fixture(scope="module")
def junk(tmp_path_factory):
    path = tmp_path_factory.mktemp("junk") / "junk.npz"
    path.write_bytes(b"not a weight file")
    return str(path)


def refusals(weights, junk):
    return [
        ("network", {}, "needs option network"),
        ("network", {"network": "/nowhere/w.npz"}, "/nowhere/w.npz: cannot open"),
        ("network", {"network": junk}, junk),
        ("search", {"leaf": "network"}, "needs option network=PATH"),
        ("search", {"network": weights}, "read only with leaf=network"),
        ("network", {"network": weights, "temperature": "-1"}, "temperature"),
        ("search", {"prior": "network"}, "needs option network=PATH"),
        ("search", {"prior": "network", "leaf": "rollout", "network": weights}, "prior=network needs leaf"),
        ("search", {"prior": "network", "network": weights, "prior_weight": "-1"}, "prior_weight"),
    ]


def test_refusals_name_the_cause(weights, junk):
    for name, options, message in refusals(weights, junk):
        with pytest.raises(ValueError, match=message.replace(".", r"\.")):
            zodizadive.BuiltinPlayer(name, **options)
        with pytest.raises(ValueError, match=message.replace(".", r"\.")):
            zodizadive.BattleStepper(
                2,
                opponent=name
                + "".join(f"{',' if i else ':'}{k}={v}" for i, (k, v) in enumerate(options.items())),
            )


def test_options_list_the_network_and_its_defaults():
    assert zodizadive.BuiltinPlayer.options("network") == {"network": "", "temperature": "0"}
    for kind in ("search", "search-v1"):
        assert zodizadive.BuiltinPlayer.options(kind)["network"] == "none"


def play(a, b, seed):
    live = zodizadive.LiveBattle.random(seed)
    while not live.finished and live.turn < 60:
        live.update(live.choices(0)[a.choose(live, 0)], live.choices(1)[b.choose(live, 1)])
    return live


@pytest.mark.parametrize(
    "spec",
    [
        "network",
        "network:temperature=1",
        "search:leaf=network,iterations=30",
        "search-v1:leaf=network,iterations=30",
        "search:leaf=network,prior=network,iterations=30",
        "search:prior=network,selector=rm,iterations=30",
    ],
)
def test_players_play_legally_and_repeat_for_a_seed(weights, spec):
    runs = []
    for _ in range(2):
        a = zodizadive.BuiltinPlayer(spec, 3, network=weights)
        live = play(a, zodizadive.BuiltinPlayer("random", 4), 11)
        runs.append((live.turn, live.result, live.encode()["pokemon"].tobytes()))
    assert runs[0] == runs[1]


def test_argmax_takes_the_networks_likeliest_choice(weights):
    # The batched evaluator behind NetworkPolicy and the player's one-battle
    # pass read the same file and must agree on player 1's choice.
    policy = model.NetworkPolicy(weights)
    player = zodizadive.BuiltinPlayer("network", network=weights)
    live = [zodizadive.LiveBattle.random(seed) for seed in range(8)]
    rows = [x.encode() for x in live]
    batch = {
        key: numpy.stack([r[key] for r in rows]) for key in ("pokemon", "active", "hp", "choice_indices")
    }
    mask = numpy.zeros((len(live), 9), bool)
    for n, x in enumerate(live):
        mask[n, : len(x.choices(0))] = True
    assert policy(batch, mask).tolist() == [player.choose(x, 0) for x in live]


@pytest.mark.parametrize("opponent", ["network:temperature=1", "search:leaf=network,iterations=20"])
def test_stepper_opponent_is_the_same_for_any_thread_count(weights, opponent):
    runs = []
    for threads in (1, 3):
        stepper = zodizadive.BattleStepper(6, threads=threads, opponent=f"{opponent},network={weights}")
        stepper.reset(seed=2)
        rng = numpy.random.default_rng(1)
        for _ in range(15):
            stepper.step(random_actions(stepper, rng, 1))
        runs.append(snapshot(stepper))
    for name in runs[0]:
        assert numpy.array_equal(runs[0][name], runs[1][name]), name


def write(tmp_path, *args):
    path = tmp_path / "out.bin"
    proc = subprocess.run(
        [str(WRITER), "-q", "-o", str(path), *map(str, args)], capture_output=True, text=True
    )
    assert proc.returncode == 0, proc.stderr
    return path.read_bytes()


def test_writer_plays_the_network_alike_on_any_thread_count(tmp_path, weights):
    for args in (["-p", "network"], ["--p1", "search", "--p2", "network", "--iterations", 20]):
        one = write(tmp_path, "-n", 4, "-s", 9, "--network", weights, *args, "--threads", 1)
        two = write(tmp_path, "-n", 4, "-s", 9, "--network", weights, *args, "--threads", 2)
        assert one == two and len(list(records(one))) == 4
    # The search with the network leaf records its own search, unlike the HP leaf's.
    hp = write(tmp_path, "-n", 2, "-s", 9, "-p", "search", "--iterations", 20)
    net = write(tmp_path, "-n", 2, "-s", 9, "-p", "search", "--iterations", 20, "--network", weights)
    assert hp != net
    for rec, _ in records(net):
        assert {u["iterations"] for u in updates(rec)} == {20}


@pytest.mark.parametrize(
    "args, message",
    [
        (["-p", "network"], "needs option network"),
        (["-p", "network", "--network", "/nowhere/w.npz"], "/nowhere/w.npz: cannot open"),
        (["-p", "search:leaf=network"], "needs option network=PATH"),
        (["-p", "search", "--network", "/nowhere/w.npz"], "/nowhere/w.npz"),
    ],
)
def test_writer_refuses_a_missing_or_bad_network(tmp_path, args, message):
    proc = subprocess.run(
        [str(WRITER), "-n", "1", "-o", str(tmp_path / "x.bin"), *args], capture_output=True, text=True
    )
    assert proc.returncode == 2 and message in proc.stderr and not (tmp_path / "x.bin").exists()


def test_tournament_and_generate_take_network_specs(tmp_path, weights):
    net = f"network:network={weights}"
    a, b, games = tournament.play_pair(net, "random", 2, seed=1, threads=1)
    assert games == 4 and a + b == 4
    manifest = generate(
        tmp_path / "shards",
        4,
        shard_size=2,
        players=(net, f"search:leaf=network,iterations=10,network={weights}"),
        use_ray=False,
    )
    assert manifest.battles == 4


def test_stepper_plays_player_one_itself_from_a_registry_player(weights):
    """player= makes player 1 a built-in player: its picks are the same
    BuiltinPlayer's on the same battles, the caller chooses only for player
    2, and a batch of both built in needs no actions at all."""
    spec = f"network:network={weights}"
    stepper = zodizadive.BattleStepper(4, threads=2, player=spec)
    assert stepper.player == spec and stepper.opponent is None
    stepper.reset(seed=5)
    chooser = zodizadive.BuiltinPlayer("network", 0, network=weights)
    battles = [zodizadive.LiveBattle.random(stepper.battle_seed(i)) for i in range(4)]
    rng = numpy.random.default_rng(2)
    for _ in range(25):
        two = numpy.array([rng.integers(stepper.counts[i, 1]) for i in range(4)])
        picks = [chooser.choose(b, 0) for b in battles]
        stepper.step(two)
        for i, b in enumerate(battles):
            b.update(b.choices(0)[picks[i]], b.choices(1)[two[i]])
            if b.finished:
                battles[i] = zodizadive.LiveBattle.random(stepper.battle_seed(i))
            assert numpy.array_equal(stepper.pokemon[i], battles[i].encode()["pokemon"]), i
    with pytest.raises(ValueError, match=r"expected \(4,\) \(player 1 is the built-in player\)"):
        stepper.step(numpy.zeros((4, 2), int))
    with pytest.raises(ValueError, match="battle 0, player 2: action 9"):
        stepper.step(numpy.full(4, 9))

    runs = []
    for threads in (1, 3):
        both = zodizadive.BattleStepper(6, threads=threads, opponent="random", player=f"{spec},temperature=1")
        both.reset(seed=3)
        done = 0
        for _ in range(150):
            both.step()
            done += int(both.done.sum())
        runs.append(snapshot(both))
    assert done > 0
    for name in runs[0]:
        assert numpy.array_equal(runs[0][name], runs[1][name]), name
    with pytest.raises(ValueError, match="call step\\(\\) without actions"):
        both.step(numpy.zeros(6, int))
    for bad, error in (("", "player is a built-in player's name or None"), ("nobody", "nobody")):
        with pytest.raises(ValueError, match=error):
            zodizadive.BattleStepper(2, player=bad)
