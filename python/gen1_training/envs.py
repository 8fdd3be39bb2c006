"""Live battles as reinforcement-learning environments.

``BattleParallelEnv`` is a PettingZoo ``ParallelEnv`` of the two players,
who choose at once as the engine has them do; ``BattleGymEnv`` is a
Gymnasium ``Env`` for player 1 against an opponent (a built-in player by
name, or any function of the battle and the player). Both are made with no
arguments: random OU teams every episode, drawn from the seed given to
``reset(seed=...)``.

An observation is one row of ``zodizadive.EncodedBattleFrames`` (``pokemon``,
``active``, ``hp``, ``choice_indices``; both sides, player 1's first, the
same for both agents) plus the agent's ``action_mask`` over the nine places
of its legal-choice list. The info repeats the mask and adds the legal
choice bytes, the agent's side (0 or 1: which of the rows' two sides and
which row of ``choice_indices`` are its own) and the turn. An action is a
place in that list (0 to 8). The reward is +1 for a win, -1 for a loss and 0
otherwise, on the update that ends the battle; a battle always ends (the
engine calls a draw at turn 1000), so nothing is truncated.

``BattleVectorEnv`` is a Gymnasium ``VectorEnv`` of many such battles for
player 1, stepped at once by ``zodizadive.BattleStepper``'s threads: batched
observations (the same four arrays), ``info["action_mask"]`` (num_envs, 9),
and Gymnasium's same-step autoreset: the step on which a battle ends returns
its reward and ``terminated``, and the observation of the next battle in
that row. Its ``info`` has no ``final_obs``: the stepper writes the new
battle over the ended one, and a battle that ends is terminated, never
truncated, so nothing bootstraps from it.

PettingZoo and Gymnasium are imported only when a class is first used:
the ``envs`` extra brings them (``bash scripts/setup.sh --extra envs`` in
the checkout).
"""

from __future__ import annotations

import functools

import numpy

import zodizadive

# The two environment classes are made on first use (module __getattr__).
__all__ = ["BattleParallelEnv", "BattleGymEnv", "BattleVectorEnv", "BattleMatch", "OBSERVATION_KEYS"]  # noqa: F822

OBSERVATION_KEYS = ("pokemon", "active", "hp", "choice_indices")
MAX_CHOICES = 9
AGENTS = ("player_1", "player_2")


def _require(module):
    try:
        return __import__(module, fromlist=["_"])
    except ImportError as e:
        raise ImportError(
            f"gen1_training.envs needs {module.split('.')[0]}, of the package's envs extra: "
            "bash scripts/setup.sh --extra envs in the checkout"
        ) from e


def observation_space():
    """The space of one agent's observation."""
    spaces = _require("gymnasium.spaces")
    # Party vectors stay within [0, 1]; the active vector's accuracy stage
    # and Toxic counter reach past 1, never 2.
    return spaces.Dict(
        {
            "pokemon": spaces.Box(0.0, 1.0, (2, 6, zodizadive.pokemon_in_dim), numpy.float32),
            "active": spaces.Box(
                0.0, 2.0, (2, 1, zodizadive.active_in_dim - zodizadive.pokemon_in_dim), numpy.float32
            ),
            "hp": spaces.Box(0.0, 1.0, (2, 6, 1), numpy.float32),
            "choice_indices": spaces.Box(0, zodizadive.policy_out_dim, (2, MAX_CHOICES), numpy.int64),
            "action_mask": spaces.MultiBinary(MAX_CHOICES),
        }
    )


def action_mask(count):
    mask = numpy.zeros(MAX_CHOICES, numpy.int8)
    mask[:count] = 1
    return mask


class BattleMatch:
    """One battle at a time between two OU teams: the part both environments
    share. ``team1`` and ``team2`` are (species, moves) lists as
    ``zodizadive.LiveBattle`` takes them; None draws random OU teams."""

    def __init__(self, team1=None, team2=None):
        if (team1 is None) != (team2 is None):
            raise ValueError("give both teams or neither")
        if team1 is not None:
            zodizadive.LiveBattle(team1, team2)  # refuse a bad team now, not at reset
        self.teams = None if team1 is None else (team1, team2)
        self.battle = None

    def start(self, seed):
        if self.teams is None:
            self.battle = zodizadive.LiveBattle.random(seed)
        else:
            self.battle = zodizadive.LiveBattle(*self.teams, seed=seed)

    def observe(self, player):
        obs = self.battle.encode()
        obs["action_mask"] = action_mask(len(self.battle.choices(player)))
        return obs

    def info(self, player):
        return {
            "action_mask": action_mask(len(self.battle.choices(player))),
            "choices": self.battle.choices(player),
            "player": player,
            "turn": self.battle.turn,
        }

    def check(self, player, index):
        """The choice byte at place index of the player's legal list; a place
        outside the list is refused with ValueError."""
        if self.battle is None:
            raise RuntimeError("call reset() before step()")
        if self.battle.finished:
            raise RuntimeError("the battle is over; call reset() to start another")
        choices = self.battle.choices(player)
        try:
            i = int(index)
        except (TypeError, ValueError):
            i = None
        if i is None or i != index or not 0 <= i < len(choices):
            raise ValueError(
                f"player {player + 1}: action {index} is not one of its "
                f"{len(choices)} legal choices (mask {action_mask(len(choices))})"
            )
        return choices[i]

    def play(self, index1, index2):
        """Plays the places index1 and index2 of the two legal lists; a place
        outside a list is refused with ValueError and changes nothing."""
        picks = [self.check(0, index1), self.check(1, index2)]
        self.battle.update(*picks)

    def rewards(self):
        kind = self.battle.result & 15
        return {1: (1.0, -1.0), 2: (-1.0, 1.0)}.get(kind, (0.0, 0.0)) if self.battle.finished else (0.0, 0.0)


def _opponent(opponent, seed):
    """A function (battle, player) -> place in the legal list."""
    if isinstance(opponent, str):
        return zodizadive.BuiltinPlayer(opponent, seed).choose
    if callable(opponent):
        return opponent
    raise TypeError(
        "opponent is a built-in player's name "
        f"({', '.join(zodizadive.BuiltinPlayer.names())}) or a function "
        "(battle, player) -> index"
    )


@functools.cache
def _parallel_env_class():
    pettingzoo = _require("pettingzoo")

    class BattleParallelEnv(pettingzoo.ParallelEnv):
        __doc__ = "Two players choosing at once in one Generation I OU battle. See gen1_training.envs."
        metadata = {"name": "gen1_battle_v0", "render_modes": []}

        def __init__(self, team1=None, team2=None, render_mode=None):
            if render_mode is not None:
                raise ValueError("BattleParallelEnv renders nothing")
            self.render_mode = None
            self.match = BattleMatch(team1, team2)
            self.possible_agents = list(AGENTS)
            self.agents = []
            self._rng = numpy.random.default_rng()
            self._observation_spaces = {}
            self._action_spaces = {}

        # PettingZoo asks for the same space object each call. Kept on the
        # instance: a cache on the method would keep every env alive.
        def observation_space(self, agent):
            if agent not in self._observation_spaces:
                self._observation_spaces[agent] = observation_space()
            return self._observation_spaces[agent]

        def action_space(self, agent):
            if agent not in self._action_spaces:
                self._action_spaces[agent] = _require("gymnasium.spaces").Discrete(MAX_CHOICES)
            return self._action_spaces[agent]

        @property
        def battle(self):
            """The zodizadive.LiveBattle being played (its record() saves it)."""
            return self.match.battle

        def reset(self, seed=None, options=None):
            if seed is not None:
                self._rng = numpy.random.default_rng(seed)
            self.match.start(int(self._rng.integers(2**63)))
            self.agents = list(AGENTS)
            return (
                {a: self.match.observe(p) for p, a in enumerate(AGENTS)},
                {a: self.match.info(p) for p, a in enumerate(AGENTS)},
            )

        def step(self, actions):
            if not self.agents:
                raise RuntimeError("the battle is over; call reset() to start another")
            missing = [a for a in AGENTS if a not in actions]
            if missing:
                raise ValueError(f"no action for {', '.join(missing)}")
            self.match.play(actions[AGENTS[0]], actions[AGENTS[1]])
            done = self.match.battle.finished
            rewards = self.match.rewards()
            obs = {a: self.match.observe(p) for p, a in enumerate(AGENTS)}
            infos = {a: self.match.info(p) for p, a in enumerate(AGENTS)}
            out = (
                obs,
                dict(zip(AGENTS, rewards)),
                dict.fromkeys(AGENTS, done),
                dict.fromkeys(AGENTS, False),
                infos,
            )
            if done:
                self.agents = []
            return out

        def render(self):
            return None

        def close(self):
            pass

    BattleParallelEnv.__module__ = __name__
    return BattleParallelEnv


@functools.cache
def _gym_env_class():
    gymnasium = _require("gymnasium")

    class BattleGymEnv(gymnasium.Env):
        __doc__ = "Player 1 of one Generation I OU battle against an opponent. See gen1_training.envs."
        metadata = {"render_modes": []}

        def __init__(self, opponent="random", team1=None, team2=None, render_mode=None):
            if render_mode is not None:
                raise ValueError("BattleGymEnv renders nothing")
            self.render_mode = None
            _opponent(opponent, 0)  # refuse an unknown opponent now
            self.opponent = opponent
            self.match = BattleMatch(team1, team2)
            self.observation_space = observation_space()
            self.action_space = gymnasium.spaces.Discrete(MAX_CHOICES)
            self._choose = None

        @property
        def battle(self):
            """The zodizadive.LiveBattle being played (its record() saves it)."""
            return self.match.battle

        def reset(self, *, seed=None, options=None):
            super().reset(seed=seed)
            battle_seed, opponent_seed = (int(x) for x in self.np_random.integers(2**63, size=2))
            self.match.start(battle_seed)
            self._choose = _opponent(self.opponent, opponent_seed)
            return self.match.observe(0), self.match.info(0)

        def step(self, action):
            self.match.check(0, action)  # before the opponent draws anything
            self.match.play(action, self._choose(self.match.battle, 1))
            reward = self.match.rewards()[0]
            return (self.match.observe(0), reward, self.match.battle.finished, False, self.match.info(0))

    BattleGymEnv.__module__ = __name__
    return BattleGymEnv


@functools.cache
def _vector_env_class():
    gymnasium = _require("gymnasium")
    from gymnasium.vector import AutoresetMode
    from gymnasium.vector.utils import batch_space

    class BattleVectorEnv(gymnasium.vector.VectorEnv):
        __doc__ = (
            "num_envs Generation I OU battles for player 1 against a built-in player, stepped at once "
            "by zodizadive.BattleStepper on `threads` threads (0: the usable cores), autoreset in the "
            "same step. copy=False returns the stepper's own arrays, overwritten by the next step. "
            "See gen1_training.envs."
        )
        metadata = {"render_modes": [], "autoreset_mode": AutoresetMode.SAME_STEP}

        def __init__(self, num_envs, opponent="random", threads=0, copy=True, render_mode=None):
            if render_mode is not None:
                raise ValueError("BattleVectorEnv renders nothing")
            if opponent not in zodizadive.BuiltinPlayer.names():
                raise ValueError(
                    f"opponent must be a built-in player ({', '.join(zodizadive.BuiltinPlayer.names())}), "
                    f"not {opponent!r}"
                )
            self.render_mode = None
            self.num_envs = num_envs
            self.copy = copy
            self.stepper = zodizadive.BattleStepper(num_envs, threads=threads, opponent=opponent)
            single = observation_space()
            del single.spaces["action_mask"]
            self.single_observation_space = single
            self.single_action_space = gymnasium.spaces.Discrete(MAX_CHOICES)
            self.observation_space = batch_space(single, num_envs)
            self.action_space = batch_space(self.single_action_space, num_envs)
            self._all = numpy.ones(num_envs, bool)
            self._truncated = numpy.zeros(num_envs, bool)
            self._seeds = numpy.random.default_rng()

        def _observe(self):
            st = self.stepper
            arrays = {k: getattr(st, k) for k in OBSERVATION_KEYS}
            mask = st.mask[:, 0]
            if self.copy:
                arrays = {k: a.copy() for k, a in arrays.items()}
                mask = mask.copy()
            return arrays, {"action_mask": mask, "_action_mask": self._all}

        def reset(self, *, seed=None, options=None):
            if options:
                raise ValueError("BattleVectorEnv takes no reset options: every battle restarts")
            if seed is not None:
                self._seeds = numpy.random.default_rng(seed)
            super().reset(seed=seed)
            self.stepper.reset(seed=int(self._seeds.integers(2**63)))
            return self._observe()

        def step(self, actions):
            st = self.stepper
            st.step(numpy.asarray(actions, dtype=numpy.int64))
            obs, info = self._observe()
            reward, done = st.reward[:, 0], st.done
            if self.copy:
                reward, done = reward.copy(), done.copy()
            return obs, reward, done, self._truncated, info

    BattleVectorEnv.__module__ = __name__
    return BattleVectorEnv


def __getattr__(name):
    if name == "BattleVectorEnv":
        return _vector_env_class()
    if name == "BattleParallelEnv":
        return _parallel_env_class()
    if name == "BattleGymEnv":
        return _gym_env_class()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
