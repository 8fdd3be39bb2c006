"""BattleVectorEnv against Gymnasium's vector API: batched spaces that hold
every observation, seeded determinism, the same-step autoreset, masks in the
info, returned data that the next step leaves alone, bad actions refused."""

import numpy as np
import pytest

gymnasium = pytest.importorskip("gymnasium")
from gymnasium.utils.env_checker import data_equivalence  # noqa: E402
from gymnasium.vector import AutoresetMode, VectorEnv  # noqa: E402

import zodizadive  # noqa: E402
from gen1_training.envs import BattleVectorEnv  # noqa: E402


def first_legal(info):
    return info["action_mask"].argmax(axis=1)


def run(env, seed, steps, each=None):
    obs, info = env.reset(seed=seed)
    out = [(obs, info)]
    for _ in range(steps):
        out.append(env.step(first_legal(out[-1][-1])))
        if each:
            each(*out[-1])
    return out


def test_spaces_determinism_autoreset_and_masks():
    env = BattleVectorEnv(6, threads=2)
    assert isinstance(env, VectorEnv) and env.metadata["autoreset_mode"] == AutoresetMode.SAME_STEP
    assert env.action_space == gymnasium.vector.utils.batch_space(env.single_action_space, 6)
    ended = []

    def check(obs, reward, terminated, truncated, info):
        assert env.observation_space.contains(obs) and not truncated.any()
        assert info["action_mask"].dtype == bool and info["_action_mask"].all()
        counts = info["action_mask"].sum(axis=1)
        assert np.all(counts >= 1) and np.all(info["action_mask"] == (np.arange(9) < counts[:, None]))
        assert np.all((reward != 0) <= terminated)
        for i in np.flatnonzero(terminated):
            # The same step starts the row's next battle: its observation is that battle's first.
            start = zodizadive.LiveBattle.random(env.stepper.battle_seed(int(i))).encode()
            assert all(np.array_equal(obs[k][i], start[k]) for k in obs), i
            ended.append(i)

    steps = run(env, 3, 250, check)
    assert data_equivalence(steps, run(BattleVectorEnv(6, threads=1), 3, 250), exact=True)
    assert not data_equivalence(steps[1][0], run(env, 4, 1)[1][0])
    assert ended


def test_returned_arrays_outlive_the_next_step_and_bad_actions_raise():
    env = BattleVectorEnv(4, threads=1)
    obs, info = env.reset(seed=1)
    kept = {k: a.copy() for k, a in obs.items()}
    env.step(first_legal(info))
    assert data_equivalence(obs, kept, exact=True)
    shared = BattleVectorEnv(4, threads=1, copy=False)
    obs, _ = shared.reset(seed=1)
    assert np.shares_memory(obs["pokemon"], shared.stepper.pokemon)
    with pytest.raises(ValueError):
        env.step(np.full(4, 9))
    with pytest.raises(ValueError, match="built-in player"):
        BattleVectorEnv(2, opponent="nobody")
    with pytest.raises(ValueError, match="no reset options"):
        env.reset(options={"reset_mask": np.ones(4, bool)})
