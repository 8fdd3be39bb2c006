"""The battle network of the published dimensions, its weight file, and its
NumPy forward pass: the reference that the JAX and PyTorch versions
(:mod:`gen1_training.model_jax`, :mod:`gen1_training.model_torch`) and the
native evaluator (``zodizadive.NetworkEvaluator``) reproduce.

For each side p of a frame (q is the other side)::

    bench[p, j]  = relu(relu(pokemon[p, 1 + j] @ pokemon_w1 + b1) @ pokemon_w2 + b2)   j = 0..4
    active[p]    = relu(relu([active[p, 0], pokemon[p, 0]] @ active_w1 + b1) @ active_w2 + b2)
    side[p]      = [active[p], bench[p, 0..4], hp[p, 0..5]]                               384 floats
    trunk[p]     = relu([side[p], side[q]] @ trunk_w + trunk_b)                           64
    u[p]         = relu(trunk[p] @ value_w1 + b1) @ value_w2 + b2                         1
    logit[p]     = [relu(trunk[p] @ policy_w1 + b1) @ policy_w2 + b2, -inf]               316
    policy_logit[p, c] = logit[p, choice_indices[p, c]] for c < k[p], else -inf
    policy[p]    = softmax(policy_logit[p])
    value        = sigmoid(u[0] - u[1])

One Pokémon encoder serves all ten bench places and one trunk both sides,
each seeing itself first, so swapping the players swaps the policies and
turns the value v into 1 - v: both players' sides train the same weights.
The value is player 1's expected score, like the recorded ``nash_value``.
"""

from __future__ import annotations

import os
import zipfile
from collections.abc import Mapping
from typing import Any

import numpy as np

import zodizadive

__all__ = [
    "FORMAT_VERSION",
    "DIMENSIONS",
    "SHAPES",
    "WeightsError",
    "init_weights",
    "save_weights",
    "load_weights",
    "forward",
    "NetworkPolicy",
]

# Bumped whenever the layout of the file or the meaning of a weight changes.
FORMAT_VERSION = 1

POKEMON_IN = zodizadive.pokemon_in_dim
POKEMON_HIDDEN = zodizadive.pokemon_hidden_dim
POKEMON_OUT = zodizadive.pokemon_out_dim
ACTIVE_IN = zodizadive.active_in_dim
ACTIVE_HIDDEN = zodizadive.active_hidden_dim
ACTIVE_OUT = zodizadive.active_out_dim
SIDE_OUT = zodizadive.side_out_dim
HIDDEN = zodizadive.hidden_dim
VALUE_HIDDEN = zodizadive.value_hidden_dim
POLICY_HIDDEN = zodizadive.policy_hidden_dim
POLICY_OUT = zodizadive.policy_out_dim  # 315; logit has one more column, the empty place
ACTIVE_DIM = ACTIVE_IN - POKEMON_IN  # the Active vector alone, 229

# The file's "dimensions" array, in this order.
DIMENSIONS = {
    "pokemon_in_dim": POKEMON_IN,
    "pokemon_hidden_dim": POKEMON_HIDDEN,
    "pokemon_out_dim": POKEMON_OUT,
    "active_in_dim": ACTIVE_IN,
    "active_hidden_dim": ACTIVE_HIDDEN,
    "active_out_dim": ACTIVE_OUT,
    "side_out_dim": SIDE_OUT,
    "hidden_dim": HIDDEN,
    "value_hidden_dim": VALUE_HIDDEN,
    "policy_hidden_dim": POLICY_HIDDEN,
    "policy_out_dim": POLICY_OUT,
}

# Every weight, as named in the file, with its shape ([in, out] for a matrix).
SHAPES: dict[str, tuple[int, ...]] = {
    "pokemon_w1": (POKEMON_IN, POKEMON_HIDDEN),
    "pokemon_b1": (POKEMON_HIDDEN,),
    "pokemon_w2": (POKEMON_HIDDEN, POKEMON_OUT),
    "pokemon_b2": (POKEMON_OUT,),
    "active_w1": (ACTIVE_IN, ACTIVE_HIDDEN),
    "active_b1": (ACTIVE_HIDDEN,),
    "active_w2": (ACTIVE_HIDDEN, ACTIVE_OUT),
    "active_b2": (ACTIVE_OUT,),
    "trunk_w": (2 * SIDE_OUT, HIDDEN),
    "trunk_b": (HIDDEN,),
    "value_w1": (HIDDEN, VALUE_HIDDEN),
    "value_b1": (VALUE_HIDDEN,),
    "value_w2": (VALUE_HIDDEN, 1),
    "value_b2": (1,),
    "policy_w1": (HIDDEN, POLICY_HIDDEN),
    "policy_b1": (POLICY_HIDDEN,),
    "policy_w2": (POLICY_HIDDEN, POLICY_OUT),
    "policy_b2": (POLICY_OUT,),
}
_META = ("format_version", "dimensions")


class WeightsError(ValueError):
    """A weight file (or mapping) that is not this network's: ``path`` names
    the file, the message the first name, shape or version that is wrong."""

    def __init__(self, message: str, path: str | os.PathLike[str] | None = None):
        super().__init__(message)
        self.path = None if path is None else os.fsdecode(path)


def init_weights(seed: int) -> dict[str, np.ndarray]:
    """Fresh weights: He-normal matrices, zero biases, drawn from ``seed``."""
    rng = np.random.default_rng(seed)
    weights = {}
    for name, shape in SHAPES.items():
        if len(shape) == 2:
            weights[name] = (rng.standard_normal(shape) * np.sqrt(2.0 / shape[0])).astype(np.float32)
        else:
            weights[name] = np.zeros(shape, np.float32)
    return weights


def check_weights(
    weights: Mapping[str, Any], path: str | os.PathLike[str] | None = None
) -> dict[str, np.ndarray]:
    """The weights as C-contiguous float32 arrays, or WeightsError naming the
    first missing, unknown or misshapen weight."""
    where = f"{os.fsdecode(path)}: " if path is not None else ""
    missing = [n for n in SHAPES if n not in weights]
    if missing:
        raise WeightsError(f"{where}missing weight {missing[0]!r}", path)
    unknown = sorted(n for n in weights if n not in SHAPES and n not in _META)
    if unknown:
        raise WeightsError(f"{where}unknown weight {unknown[0]!r}", path)
    out = {}
    for name, shape in SHAPES.items():
        a = np.asarray(weights[name])
        if a.shape != shape:
            raise WeightsError(f"{where}weight {name!r} has shape {a.shape}; expected {shape}", path)
        out[name] = np.ascontiguousarray(a, dtype=np.float32)
    return out


def save_weights(path: str | os.PathLike[str], weights: Mapping[str, Any]) -> None:
    """Write the weights as one uncompressed ``.npz``: the float32 arrays of
    ``SHAPES`` plus ``format_version`` and ``dimensions`` (int64). Written to
    a temporary file and renamed, so a reader never sees half a file."""
    arrays = check_weights(weights)
    arrays["format_version"] = np.array(FORMAT_VERSION, np.int64)
    arrays["dimensions"] = np.array(list(DIMENSIONS.values()), np.int64)
    path = os.fspath(path)
    tmp = f"{path}.tmp{os.getpid()}"
    with open(tmp, "wb") as f:
        np.savez(f, **arrays)
    os.replace(tmp, path)


def load_weights(path: str | os.PathLike[str]) -> dict[str, np.ndarray]:
    """The weights of a file ``save_weights`` wrote; WeightsError when it is
    not a weight file, or its version, dimensions, names or shapes differ."""
    try:
        with np.load(os.fspath(path), allow_pickle=False) as f:
            arrays = {name: f[name] for name in f.files}
    except (zipfile.BadZipFile, EOFError, ValueError) as e:
        raise WeightsError(f"{os.fsdecode(path)}: not a weight file (.npz): {e}", path) from None
    if "format_version" not in arrays:
        raise WeightsError(f"{os.fsdecode(path)}: no format_version: not a weight file of this network", path)
    version = arrays["format_version"]
    if version.shape != () or int(version) != FORMAT_VERSION:
        raise WeightsError(
            f"{os.fsdecode(path)}: weight file version {version.tolist()}; this network reads version {FORMAT_VERSION}",
            path,
        )
    dims = arrays.get("dimensions")
    expected = list(DIMENSIONS.values())
    if dims is None or dims.tolist() != expected:
        got = None if dims is None else dims.tolist()
        raise WeightsError(
            f"{os.fsdecode(path)}: dimensions {got}; expected {expected} ({', '.join(DIMENSIONS)})", path
        )
    return check_weights(arrays, path)


def _relu(x: np.ndarray) -> np.ndarray:
    return np.maximum(x, 0, out=x)


def _layer(x: np.ndarray, w: np.ndarray, b: np.ndarray) -> np.ndarray:
    return _relu(x @ w + b)


def forward(
    weights: Mapping[str, np.ndarray],
    frames: Any,
    out: zodizadive.OutputBuffer | None = None,
    dtype: Any = np.float32,
) -> zodizadive.OutputBuffer:
    """Evaluate every row of ``frames`` (anything with the arrays ``pokemon``,
    ``active``, ``hp``, ``choice_indices`` and ``k`` of an
    ``EncodedBattleFrames``: the frames themselves, a Loader ``Batch``) into
    ``out`` (a new ``OutputBuffer`` of as many rows when None), every array of
    it written. ``dtype=np.float64`` computes in double precision, for
    checking another implementation against it."""
    w = {n: np.asarray(a, dtype) for n, a in weights.items() if n in SHAPES}
    pokemon = np.asarray(frames.pokemon, dtype)
    n = pokemon.shape[0]
    if out is None:
        out = zodizadive.OutputBuffer(n)
    if out.size != n or out.pokemon_out_dim != POKEMON_OUT or out.active_out_dim != ACTIVE_OUT:
        raise ValueError(
            f"output buffer of {out.size} rows and widths {out.pokemon_out_dim}, {out.active_out_dim}; "
            f"expected {n} rows and widths {POKEMON_OUT}, {ACTIVE_OUT}"
        )
    active_in = np.concatenate([np.asarray(frames.active, dtype)[:, :, 0], pokemon[:, :, 0]], axis=-1)
    bench = _layer(
        _layer(pokemon[:, :, 1:], w["pokemon_w1"], w["pokemon_b1"]), w["pokemon_w2"], w["pokemon_b2"]
    )
    act = _layer(_layer(active_in, w["active_w1"], w["active_b1"]), w["active_w2"], w["active_b2"])
    hp = np.asarray(frames.hp, dtype)[:, :, :, 0]
    side = np.concatenate([act, bench.reshape(n, 2, -1), hp], axis=-1)  # [n, 2, 384]
    pair = np.concatenate([side, side[:, ::-1]], axis=-1)  # each side first, then the other
    trunk = _layer(pair, w["trunk_w"], w["trunk_b"])
    u = (_layer(trunk, w["value_w1"], w["value_b1"]) @ w["value_w2"] + w["value_b2"])[:, :, 0]
    value = 1.0 / (1.0 + np.exp(u[:, 1] - u[:, 0]))
    logit = np.full((n, 2, POLICY_OUT + 1), -np.inf, dtype)
    logit[:, :, :POLICY_OUT] = _layer(trunk, w["policy_w1"], w["policy_b1"]) @ w["policy_w2"] + w["policy_b2"]
    indices = np.asarray(frames.choice_indices, np.int64)
    legal = np.arange(indices.shape[-1]) < np.asarray(frames.k).reshape(n, 2, 1)
    policy_logit = np.where(legal, np.take_along_axis(logit, indices, axis=-1), -np.inf)
    top = np.max(policy_logit, axis=-1, keepdims=True)
    e = np.where(legal, np.exp(policy_logit - np.where(np.isfinite(top), top, 0)), 0)
    total = e.sum(axis=-1, keepdims=True)
    policy = np.divide(e, total, out=np.zeros_like(e), where=total > 0)

    out.pokemon[...] = bench
    out.active_pokemon[...] = act[:, :, None]
    out.sides[...] = side[:, :, None]
    out.value[...] = value[:, None]
    out.logit[...] = logit
    out.policy_logit[...] = policy_logit
    out.policy[...] = policy
    return out


class NetworkPolicy:
    """A policy(batch, mask) -> actions for ``tools/evaluate.py``, the
    tournament and anything driving a ``BattleStepper``: the native
    evaluator of the weight file at ``path`` on player 1's side, playing its
    most likely legal choice (``temperature`` 0) or drawing from the policy
    raised to 1 / ``temperature`` with a generator seeded by ``seed``."""

    def __init__(self, path: str | os.PathLike[str], temperature: float = 0.0, seed: int = 0):
        if temperature < 0:
            raise ValueError(f"temperature must be at least 0, not {temperature}")
        self.evaluator = zodizadive.NetworkEvaluator(os.fspath(path))
        self.temperature = temperature
        self.rng = np.random.default_rng(seed)
        self._out: zodizadive.OutputBuffer | None = None

    def __call__(self, batch: Mapping[str, np.ndarray], mask: np.ndarray) -> np.ndarray:
        n = len(mask)
        if self._out is None or self._out.size != n:
            self._out = zodizadive.OutputBuffer(n)

        class Rows:
            pass

        rows = Rows()
        for name in ("pokemon", "active", "hp", "choice_indices"):
            setattr(rows, name, np.ascontiguousarray(batch[name]))
        # Legal places come first in each list, the empty place index after.
        rows.k = np.ascontiguousarray((rows.choice_indices != POLICY_OUT).sum(-1, keepdims=True), np.uint8)
        rows.k[:, 0, 0] = np.asarray(mask).sum(-1)
        self.evaluator.evaluate(rows, self._out)
        policy = self._out.policy[:, 0]
        if self.temperature == 0:
            return np.argmax(np.where(mask, policy, -1), axis=-1).astype(np.int64)
        weights = np.where(mask, policy, 0) ** (1 / self.temperature)
        weights /= weights.sum(-1, keepdims=True)
        return np.array([self.rng.choice(len(w), p=w) for w in weights], np.int64)
