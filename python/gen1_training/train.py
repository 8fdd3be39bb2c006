"""The reference trainer of the battle network (:mod:`gen1_training.model`),
in JAX: ``python -m gen1_training.train DATA... --out DIR`` or :func:`train`.

Targets: each player's policy over its legal choices (the recorded Nash
policy, or the empirical one) and the value, player 1's expected score (the
recorded Nash value, or the empirical value, or the battle's final score).
The recorded value is the default: the final score over-fits at 20,000
battles where the recorded value does not. Both players' policies enter the
loss, and the value is antisymmetric in the sides by construction.

A held-out share of the records (chosen by a hash of each record's bytes, so
the split is the same whatever the file order) is written to a file of its
own in the run folder, the rest to another, and the Loader samples only the
latter; the held-out loss is measured on a fixed sample of held-out frames.
Every line of progress is printed and appended to ``DIR/log.jsonl``; a
checkpoint ``DIR/checkpoint-STEP.npz`` is written every ``checkpoint_every``
steps and ``DIR/weights.npz`` at the end.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import sys
import time
from collections.abc import Callable, Sequence
from dataclasses import asdict, dataclass

import numpy as np

import zodizadive

from .files import Paths, as_paths, read_battle_data
from .loader import Loader
from .model import init_weights, save_weights

__all__ = ["TrainConfig", "split_records", "targets", "train", "main"]

POLICY_TARGETS = {"nash": "nash_policies", "empirical": "empirical_policies"}
VALUE_TARGETS = {"nash": "nash_value", "empirical": "empirical_value", "score": "score"}


@dataclass
class TrainConfig:
    steps: int = 10_000
    batch_size: int = 256
    learning_rate: float = 1e-3
    policy_target: str = "nash"
    value_target: str = "nash"
    value_weight: float = 1.0
    heldout_fraction: float = 0.05
    heldout_frames: int = 4096
    eval_every: int = 500
    log_every: int = 100
    checkpoint_every: int = 1000
    seed: int = 0
    threads: int | None = None

    def check(self) -> None:
        if self.policy_target not in POLICY_TARGETS:
            raise ValueError(
                f"policy_target must be one of {sorted(POLICY_TARGETS)}, not {self.policy_target!r}"
            )
        if self.value_target not in VALUE_TARGETS:
            raise ValueError(
                f"value_target must be one of {sorted(VALUE_TARGETS)}, not {self.value_target!r}"
            )
        if not 0 < self.heldout_fraction < 1:
            raise ValueError(
                f"heldout_fraction must lie strictly between 0 and 1, not {self.heldout_fraction}"
            )
        for name in ("steps", "batch_size", "eval_every", "log_every", "checkpoint_every", "heldout_frames"):
            if getattr(self, name) < 1:
                raise ValueError(f"{name} must be at least 1, not {getattr(self, name)}")


def _heldout(record: bytes, fraction: float, seed: int) -> bool:
    h = hashlib.blake2b(record, digest_size=8, key=seed.to_bytes(8, "little", signed=False)).digest()
    return int.from_bytes(h, "little") < fraction * 2**64


def split_records(
    paths: Paths, folder: str | os.PathLike[str], fraction: float, seed: int = 0
) -> tuple[str, str]:
    """Writes the records of ``paths`` into ``folder/train.bin`` and
    ``folder/heldout.bin`` (a ``fraction`` of them, by a seeded hash of each
    record's bytes) and returns the two paths. Raises ValueError when either
    side would be empty."""
    records = read_battle_data(paths)
    folder = os.fspath(folder)
    os.makedirs(folder, exist_ok=True)
    train_path, heldout_path = os.path.join(folder, "train.bin"), os.path.join(folder, "heldout.bin")
    counts = [0, 0]
    with open(train_path, "wb") as train_file, open(heldout_path, "wb") as heldout_file:
        for record, _ in records:
            side = _heldout(record, fraction, seed)
            (heldout_file if side else train_file).write(record)
            counts[side] += 1
    if 0 in counts:
        raise ValueError(
            f"{len(records)} records split into {counts[0]} for training and {counts[1]} held out: "
            "both need at least one (more records or another heldout_fraction)"
        )
    return train_path, heldout_path


def targets(batch, policy_target: str = "nash", value_target: str = "nash") -> tuple[np.ndarray, np.ndarray]:
    """(policy [n, 2, 9], value [n]) targets of a batch of frames."""
    policy = np.asarray(getattr(batch, POLICY_TARGETS[policy_target]), np.float32)
    value = np.asarray(getattr(batch, VALUE_TARGETS[value_target]), np.float32)[:, 0]
    return policy, value


_INPUTS = ("pokemon", "active", "hp", "choice_indices", "k")


def _heldout_batch(path: str, frames: int, seed: int) -> dict[str, np.ndarray]:
    """Up to ``frames`` frames of the held-out file, drawn without replacement."""
    fields = _INPUTS + tuple(POLICY_TARGETS.values()) + tuple(VALUE_TARGETS.values())
    parts: dict[str, list[np.ndarray]] = {f: [] for f in fields}
    for record, n in read_battle_data(path):
        encoded = zodizadive.EncodedBattleFrames.from_bytes(record, n)
        for f in fields:
            parts[f].append(np.array(getattr(encoded, f)))
    every = {f: np.concatenate(v) for f, v in parts.items()}
    total = len(every["k"])
    pick = np.sort(np.random.default_rng(seed).permutation(total)[: min(frames, total)])
    return {f: a[pick] for f, a in every.items()}


class _Fields:
    def __init__(self, arrays):
        self.__dict__.update(arrays)


def train(
    data: Paths,
    out: str | os.PathLike[str],
    config: TrainConfig | None = None,
    *,
    heldout: Paths | None = None,
    initial: dict[str, np.ndarray] | None = None,
    echo: Callable[[str], None] | None = print,
) -> str:
    """Trains from the records of ``data`` and returns the path of the final
    weights (``out/weights.npz``). ``heldout`` names held-out files; without
    it ``config.heldout_fraction`` of the records of ``data`` is split off
    (:func:`split_records`). ``initial`` weights replace the seeded start."""
    import jax
    import jax.numpy as jnp

    from . import model_jax

    config = config or TrainConfig()
    config.check()
    out = os.fspath(out)
    os.makedirs(out, exist_ok=True)
    if heldout is None:
        train_paths, heldout_path = split_records(data, out, config.heldout_fraction, config.seed)
        train_paths = [train_paths]
    else:
        train_paths = as_paths(data)
        heldout_path = as_paths(heldout)
    held = _heldout_batch(heldout_path, config.heldout_frames, config.seed)
    held_inputs = [jnp.asarray(held[f]) for f in _INPUTS]
    held_targets = [jnp.asarray(t) for t in targets(_Fields(held), config.policy_target, config.value_target)]

    params = {n: jnp.asarray(a) for n, a in (initial or init_weights(config.seed)).items()}
    moments = (jax.tree.map(jnp.zeros_like, params), jax.tree.map(jnp.zeros_like, params))
    b1, b2, eps, lr = 0.9, 0.999, 1e-8, config.learning_rate

    @jax.jit
    def step(params, moments, t, inputs, policy, value):
        (total, parts), grads = jax.value_and_grad(model_jax.loss, has_aux=True)(
            params, *inputs, policy, value, config.value_weight
        )
        m, v = moments
        m = jax.tree.map(lambda a, g: b1 * a + (1 - b1) * g, m, grads)
        v = jax.tree.map(lambda a, g: b2 * a + (1 - b2) * g * g, v, grads)
        scale = lr * jnp.sqrt(1 - b2**t) / (1 - b1**t)
        params = jax.tree.map(lambda p, a, b: p - scale * a / (jnp.sqrt(b) + eps), params, m, v)
        return params, (m, v), total, parts

    evaluate = jax.jit(
        lambda params: model_jax.loss(params, *held_inputs, *held_targets, config.value_weight)
    )

    log_path = os.path.join(out, "log.jsonl")
    with open(log_path, "a") as log:

        def record(entry: dict) -> None:
            log.write(json.dumps(entry) + "\n")
            log.flush()
            if echo is not None:
                echo(
                    " ".join(f"{k} {v:.4f}" if isinstance(v, float) else f"{k} {v}" for k, v in entry.items())
                )

        record({"event": "start", **asdict(config), "train": train_paths, "heldout": heldout_path})
        loader = Loader(
            train_paths, config.batch_size, batches=config.steps, threads=config.threads, seed=config.seed
        )
        started = time.perf_counter()
        sums = np.zeros(2)
        count = 0
        with loader:
            for t, batch in enumerate(loader, start=1):
                # Copied before JAX sees it: JAX may alias host memory, and the
                # Loader refills this buffer once the next batch is taken.
                inputs = [np.array(getattr(batch, f)) for f in _INPUTS]
                policy, value = (
                    np.array(a) for a in targets(batch, config.policy_target, config.value_target)
                )
                params, moments, _, parts = step(params, moments, t, inputs, policy, value)
                sums += np.array([float(parts[0]), float(parts[1])])
                count += 1
                if t % config.log_every == 0 or t == config.steps:
                    elapsed = time.perf_counter() - started
                    record(
                        {
                            "step": t,
                            "policy_loss": sums[0] / count,
                            "value_loss": sums[1] / count,
                            "steps_per_s": t / elapsed,
                        }
                    )
                    sums[:] = 0
                    count = 0
                if t % config.eval_every == 0 or t == config.steps:
                    _, (p_loss, v_loss) = evaluate(params)
                    record(
                        {"step": t, "heldout_policy_loss": float(p_loss), "heldout_value_loss": float(v_loss)}
                    )
                if t % config.checkpoint_every == 0:
                    save_weights(os.path.join(out, f"checkpoint-{t:07d}.npz"), model_jax.to_numpy(params))
        final = os.path.join(out, "weights.npz")
        save_weights(final, model_jax.to_numpy(params))
        record({"event": "done", "weights": final})
    return final


def main(argv: Sequence[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m gen1_training.train", description="Train the battle network on battle data files."
    )
    parser.add_argument("data", nargs="+", help="battle data files")
    parser.add_argument("--out", required=True, help="run folder: log.jsonl, checkpoints, weights.npz")
    parser.add_argument("--heldout", nargs="+", help="held-out files (default: split off the data's records)")
    defaults = TrainConfig()
    for name, value in asdict(defaults).items():
        flag = "--" + name.replace("_", "-")
        kind = type(value) if value is not None else int
        parser.add_argument(flag, type=kind, default=value, help=f"default {value}")
    args = parser.parse_args(argv)
    config = TrainConfig(**{n: getattr(args, n) for n in asdict(defaults)})
    try:
        train(args.data, args.out, config, heldout=args.heldout)
    except (ValueError, OSError) as e:
        print(f"{parser.prog}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
