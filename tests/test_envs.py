"""The PettingZoo and Gymnasium environments over live battles."""

import gc
import os
import subprocess
import sys
import warnings
import weakref

import numpy
import pytest

pytest.importorskip("pettingzoo")
pytest.importorskip("gymnasium")

from gymnasium.utils.env_checker import check_env  # noqa: E402
from pettingzoo.test import parallel_api_test  # noqa: E402

import zodizadive  # noqa: E402
from gen1_training.envs import BattleGymEnv, BattleParallelEnv  # noqa: E402

TEAM = [(25, [85]), (143, [34, 156])]


def test_both_environments_pass_their_api_checkers():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the checkers' advice, e.g. about render modes
        parallel_api_test(BattleParallelEnv(), num_cycles=1000)
        parallel_api_test(BattleParallelEnv(TEAM, TEAM), num_cycles=1000)
        check_env(BattleGymEnv())
        check_env(BattleGymEnv(opponent=lambda battle, player: 0))


def play_out(env, seed):
    obs, infos = env.reset(seed=seed)
    rng = numpy.random.default_rng(seed)
    trace = [obs]
    while env.agents:
        actions = {a: int(rng.choice(numpy.flatnonzero(infos[a]["action_mask"]))) for a in env.agents}
        obs, rewards, terms, truncs, infos = env.step(actions)
        trace.append(obs)
    return trace, rewards


def test_parallel_env_seeds_observations_and_rewards():
    env = BattleParallelEnv()
    first, rewards = play_out(env, 3)
    again, _ = play_out(env, 3)
    assert len(first) == len(again) == env.battle.turn + 1
    for a, b in zip(first, again):
        assert all(numpy.array_equal(a["player_1"][k], b["player_1"][k]) for k in a["player_1"])
    # Observations are rows of the battle's own record, the same for both agents.
    frames = zodizadive.EncodedBattleFrames.from_bytes(env.battle.record(), env.battle.turn)
    for t, obs in enumerate(first[:-1]):
        for key in ("pokemon", "active", "hp", "choice_indices"):
            assert numpy.array_equal(obs["player_1"][key], getattr(frames, key)[t])
            assert numpy.array_equal(obs["player_2"][key], obs["player_1"][key])
        for p, agent in enumerate(("player_1", "player_2")):
            assert obs[agent]["action_mask"].sum() == frames.k[t, p, 0]
    r = env.battle.result & 15
    assert rewards == {1: {"player_1": 1.0, "player_2": -1.0}, 2: {"player_1": -1.0, "player_2": 1.0}}.get(
        r, {"player_1": 0.0, "player_2": 0.0}
    )
    assert not numpy.array_equal(
        play_out(env, 4)[0][0]["player_1"]["pokemon"], first[0]["player_1"]["pokemon"]
    )


def test_bad_actions_are_refused_and_change_nothing():
    env = BattleParallelEnv(TEAM, TEAM)
    obs, infos = env.reset(seed=1)
    state = env.battle.state
    for actions, error, message in [
        ({"player_1": 0}, ValueError, "no action for player_2"),
        ({"player_1": 0, "player_2": 7}, ValueError, "player 2: action 7 is not one of its 2 legal"),
        ({"player_1": -1, "player_2": 0}, ValueError, "player 1: action -1"),
        ({"player_1": 0.5, "player_2": 0}, ValueError, "action 0.5"),
    ]:
        with pytest.raises(error, match=message):
            env.step(actions)
        assert env.battle.state == state and env.battle.turn == 0
    play_out(env, 1)
    with pytest.raises(RuntimeError, match="call reset"):
        env.step({"player_1": 0, "player_2": 0})

    gym = BattleGymEnv(opponent="random")
    with pytest.raises(RuntimeError, match="call reset"):
        gym.step(0)
    obs, info = gym.reset(seed=2)
    before = gym.battle.state
    with pytest.raises(ValueError, match="player 1: action 9 is not one of its"):
        gym.step(9)
    assert gym.battle.state == before
    with pytest.raises(ValueError, match="unknown player 'nobody'"):
        BattleGymEnv(opponent="nobody")
    with pytest.raises(TypeError, match="built-in player's name"):
        BattleGymEnv(opponent=3)
    with pytest.raises(ValueError, match="team1: member 1: species 150"):
        BattleParallelEnv([(150, [94])], TEAM)


def test_gym_env_plays_player_one_against_the_opponent_it_is_given():
    seen = []

    def last_choice(battle, player):
        seen.append((battle.turn, player))
        return len(battle.choices(player)) - 1

    env = BattleGymEnv(opponent=last_choice)
    obs, info = env.reset(seed=5)
    assert set(obs) == {"pokemon", "active", "hp", "choice_indices", "action_mask"}
    assert numpy.array_equal(obs["action_mask"], info["action_mask"])
    done, steps, reward = False, 0, 0.0
    while not done:
        obs, reward, done, truncated, info = env.step(int(numpy.flatnonzero(info["action_mask"])[0]))
        steps += 1
        assert not truncated
    assert seen == [(t, 1) for t in range(steps)]
    assert reward == {1: 1.0, 2: -1.0}.get(env.battle.result & 15, 0.0)


def test_the_package_and_the_module_import_without_the_environment_libraries():
    code = (
        "import sys; sys.modules['gymnasium'] = sys.modules['pettingzoo'] = None\n"
        "import gen1_training, gen1_training.envs as e\n"
        "e.BattleMatch().start(1)\n"
        "try:\n    e.BattleGymEnv\nexcept ImportError as x:\n    print(x)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert (
        "gen1_training.envs needs gymnasium, of the package's envs extra: bash scripts/setup.sh --extra envs"
        in out.stdout
    )


def test_readme_live_section_runs(tmp_path, monkeypatch):
    import pathlib
    import re

    readme = (pathlib.Path(__file__).resolve().parents[1] / "README.md").read_text()
    section = readme[readme.index("## Playing live battles") :]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    monkeypatch.chdir(tmp_path)
    scope = {}
    exec(compile(code, "README.md", "exec"), scope)
    assert scope["battle"].finished and scope["stepper"].turn.shape == (1024,)
    [(record, frames)] = zodizadive.read_battle_data(str(tmp_path / "played.bin"))
    assert record == scope["battle"].record() and frames == scope["battle"].turn


def test_a_deleted_environment_is_freed():
    def rss():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    def make(n):
        for _ in range(n):
            env = BattleParallelEnv()
            env.observation_space("player_1"), env.action_space("player_2")
            env.reset(seed=1)

    env = BattleParallelEnv()
    assert env.observation_space("player_1") is env.observation_space("player_1")
    gone = weakref.ref(env)
    env.observation_space("player_2"), env.action_space("player_1")
    del env
    gc.collect()
    assert gone() is None
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        return  # the sanitizer holds freed memory back in quarantine
    make(2000)  # allocators warmed up
    before = rss()
    make(20000)
    # Kept alive, each env cost about 38 kB: 760 MB over 20,000.
    assert rss() - before < 40 << 20
