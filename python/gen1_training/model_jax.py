"""The network of :mod:`gen1_training.model` in JAX (the ``train`` extra):
the same forward pass, written for ``jax.jit`` and ``jax.grad``, and the
training loss. Parameters are the dict of :data:`gen1_training.model.SHAPES`,
so ``load_weights`` and ``save_weights`` read and write them unchanged."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

import jax
import jax.numpy as jnp
import numpy as np

from .model import POLICY_OUT

__all__ = ["forward", "loss", "to_numpy"]


def _layer(x, w, b):
    return jax.nn.relu(x @ w + b)


def _outputs(p: Mapping[str, Any], pokemon, active, hp, choice_indices, k):
    n = pokemon.shape[0]
    active_in = jnp.concatenate([active[:, :, 0], pokemon[:, :, 0]], axis=-1)
    bench = _layer(
        _layer(pokemon[:, :, 1:], p["pokemon_w1"], p["pokemon_b1"]), p["pokemon_w2"], p["pokemon_b2"]
    )
    act = _layer(_layer(active_in, p["active_w1"], p["active_b1"]), p["active_w2"], p["active_b2"])
    side = jnp.concatenate([act, bench.reshape(n, 2, -1), hp[:, :, :, 0]], axis=-1)
    pair = jnp.concatenate([side, side[:, ::-1]], axis=-1)  # each side first, then the other
    trunk = _layer(pair, p["trunk_w"], p["trunk_b"])
    u = (_layer(trunk, p["value_w1"], p["value_b1"]) @ p["value_w2"] + p["value_b2"])[:, :, 0]
    scores = _layer(trunk, p["policy_w1"], p["policy_b1"]) @ p["policy_w2"] + p["policy_b2"]
    legal = jnp.arange(choice_indices.shape[-1]) < k.reshape(n, 2, 1)
    # Clamped so that no gather reads past the 315 scores; the places past k
    # are masked anyway.
    gathered = jnp.take_along_axis(scores, jnp.minimum(choice_indices, POLICY_OUT - 1), axis=-1)
    # A large finite mask keeps the gradients of softmax free of NaN.
    masked = jnp.where(legal, gathered, -1e30)
    return bench, act, side, u[:, 0] - u[:, 1], scores, legal, masked


def forward(params: Mapping[str, Any], pokemon, active, hp, choice_indices, k) -> dict[str, jax.Array]:
    """The outputs of the reference forward pass, by ``OutputBuffer`` name,
    for a batch of frames (arrays shaped as on ``EncodedBattleFrames``)."""
    bench, act, side, z, scores, legal, masked = _outputs(params, pokemon, active, hp, choice_indices, k)
    n = pokemon.shape[0]
    return {
        "pokemon": bench,
        "active_pokemon": act[:, :, None],
        "sides": side[:, :, None],
        "value": jax.nn.sigmoid(z)[:, None],
        "logit": jnp.concatenate([scores, jnp.full((n, 2, 1), -jnp.inf, scores.dtype)], axis=-1),
        "policy_logit": jnp.where(legal, masked, -jnp.inf),
        "policy": jnp.where(legal, jax.nn.softmax(masked, axis=-1), 0.0),
    }


def loss(params, pokemon, active, hp, choice_indices, k, policy_target, value_target, value_weight=1.0):
    """(total, (policy loss, value loss)): the cross-entropy of both players'
    policies against ``policy_target`` [n, 2, 9] (zero past each k), averaged
    over players and rows, plus ``value_weight`` times the binary
    cross-entropy of the value against ``value_target`` [n] in [0, 1]."""
    _, _, _, z, _, _, masked = _outputs(params, pokemon, active, hp, choice_indices, k)
    policy_loss = -jnp.sum(policy_target * jax.nn.log_softmax(masked, axis=-1), axis=(-1, -2)).mean() / 2
    # Cross-entropy of sigmoid(z) against a soft target, in the stable form.
    value_loss = (jnp.maximum(z, 0) - z * value_target + jnp.log1p(jnp.exp(-jnp.abs(z)))).mean()
    return policy_loss + value_weight * value_loss, (policy_loss, value_loss)


def to_numpy(params: Mapping[str, Any]) -> dict[str, np.ndarray]:
    """Parameters as float32 NumPy arrays, for ``save_weights``."""
    return {name: np.asarray(a, np.float32) for name, a in params.items()}
