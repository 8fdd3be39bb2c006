"""The network of :mod:`gen1_training.model` as a ``torch.nn.Module``, for
training jobs that already use PyTorch (the package never installs it).
Its ``state_dict`` keys are the names of the weight file, matrices stored
[in, out] as there, so ``load_weights``/``save_weights`` serve it too."""

from __future__ import annotations

from collections.abc import Mapping

import numpy as np
import torch

from .model import POLICY_OUT, SHAPES

__all__ = ["BattleNetwork"]


class BattleNetwork(torch.nn.Module):
    def __init__(self, weights: Mapping[str, np.ndarray] | None = None):
        super().__init__()
        for name, shape in SHAPES.items():
            self.register_parameter(name, torch.nn.Parameter(torch.zeros(shape)))
        if weights is not None:
            self.load_weights(weights)

    def load_weights(self, weights: Mapping[str, np.ndarray]) -> None:
        with torch.no_grad():
            for name in SHAPES:
                getattr(self, name).copy_(torch.from_numpy(np.asarray(weights[name], np.float32)))

    def weights(self) -> dict[str, np.ndarray]:
        return {name: getattr(self, name).detach().cpu().numpy().copy() for name in SHAPES}

    def _layer(self, x, w, b):
        return torch.relu(x @ getattr(self, w) + getattr(self, b))

    def forward(self, pokemon, active, hp, choice_indices, k) -> dict[str, torch.Tensor]:
        """The outputs by ``OutputBuffer`` name (tensors shaped as on
        ``EncodedBattleFrames``); ``policy_logit`` is -inf past each k."""
        n = pokemon.shape[0]
        active_in = torch.cat([active[:, :, 0], pokemon[:, :, 0]], dim=-1)
        bench = self._layer(
            self._layer(pokemon[:, :, 1:], "pokemon_w1", "pokemon_b1"), "pokemon_w2", "pokemon_b2"
        )
        act = self._layer(self._layer(active_in, "active_w1", "active_b1"), "active_w2", "active_b2")
        side = torch.cat([act, bench.reshape(n, 2, -1), hp[:, :, :, 0]], dim=-1)
        trunk = self._layer(torch.cat([side, side.flip(1)], dim=-1), "trunk_w", "trunk_b")
        u = (self._layer(trunk, "value_w1", "value_b1") @ self.value_w2 + self.value_b2)[:, :, 0]
        scores = self._layer(trunk, "policy_w1", "policy_b1") @ self.policy_w2 + self.policy_b2
        legal = torch.arange(choice_indices.shape[-1], device=scores.device) < k.reshape(n, 2, 1).long()
        gathered = torch.gather(scores, -1, choice_indices.long().clamp(max=POLICY_OUT - 1))
        masked = torch.where(legal, gathered, torch.full_like(gathered, -1e30))
        return {
            "pokemon": bench,
            "active_pokemon": act[:, :, None],
            "sides": side[:, :, None],
            "value": torch.sigmoid(u[:, 0] - u[:, 1])[:, None],
            "logit": torch.cat([scores, torch.full((n, 2, 1), -torch.inf, dtype=scores.dtype)], dim=-1),
            "policy_logit": torch.where(legal, gathered, torch.full_like(gathered, -torch.inf)),
            "policy": torch.where(legal, torch.softmax(masked, dim=-1), torch.zeros_like(masked)),
        }
