"""The battle network: its weight file, the NumPy reference forward pass,
the JAX and PyTorch versions, the native evaluator, and the trainer."""

import importlib.util
import json
import zipfile

import numpy as np
import pytest
from battle_files import write_battles

import zodizadive
from gen1_training import model, sample
from gen1_training.model import WeightsError, forward, init_weights, load_weights, save_weights

INPUTS = ("pokemon", "active", "hp", "choice_indices", "k")
OUTPUTS = ("pokemon", "active_pokemon", "sides", "value", "logit", "policy_logit", "policy")


@pytest.fixture(scope="module")
def frames(tmp_path_factory):
    """10,000 frames sampled from random battles."""
    path = write_battles(tmp_path_factory.mktemp("net") / "battles.bin", 120, 3)
    out = zodizadive.EncodedBattleFrames(10_000)
    sample(out, path, threads=2, seed=7)
    return out


@pytest.fixture(scope="module")
def weights():
    """The seeded start with nonzero biases, so that every bias is exercised."""
    w = init_weights(11)
    rng = np.random.default_rng(5)
    for name, a in w.items():
        if a.ndim == 1:
            w[name] = (rng.standard_normal(a.shape) * 0.1).astype(np.float32)
    return w


@pytest.fixture(scope="module")
def weight_file(tmp_path_factory, weights):
    path = tmp_path_factory.mktemp("w") / "weights.npz"
    save_weights(path, weights)
    return path


def close(a, b, tol=1e-5):
    """Equal within tol, relative to the magnitude for large values; -inf
    where the other is -inf."""
    a, b = np.asarray(a, np.float64), np.asarray(b, np.float64)
    assert np.array_equal(np.isneginf(a), np.isneginf(b))
    finite = np.isfinite(b)
    err = np.abs(a[finite] - b[finite]) / np.maximum(1.0, np.abs(b[finite]))
    assert err.max(initial=0) <= tol, f"largest difference {err.max()}"


def test_reference_forward_in_single_precision_matches_double(frames, weights):
    single = forward(weights, frames)
    double = forward(weights, frames, dtype=np.float64)
    for name in OUTPUTS:
        close(getattr(single, name), getattr(double, name))
    k = frames.k[:, :, 0]
    p = single.policy
    assert np.allclose(p.sum(-1), 1, atol=1e-5)
    assert np.all(p[np.arange(9)[None, None] >= k[:, :, None]] == 0)
    assert np.all(np.isneginf(single.logit[:, :, 315]))


def test_swapping_the_players_swaps_the_outputs(frames, weights):
    swapped = _rows(frames, 500)
    for name in INPUTS:
        setattr(swapped, name, np.ascontiguousarray(getattr(swapped, name)[:, ::-1]))
    a = forward(weights, swapped)
    b = forward(weights, _rows(frames, 500))
    close(a.value, 1 - b.value)
    close(a.policy, b.policy[:, ::-1])


def _rows(frames, n):
    class Rows:
        pass

    r = Rows()
    for name in INPUTS:
        setattr(r, name, np.ascontiguousarray(getattr(frames, name)[:n]))
    return r


def test_native_evaluator_equals_the_reference_on_10000_frames(frames, weight_file, weights):
    reference = forward(weights, frames, dtype=np.float64)
    for batch in (256, 1, 7):
        evaluator = zodizadive.NetworkEvaluator(str(weight_file), batch=batch)
        out = zodizadive.OutputBuffer(frames.size if batch == 256 else 300)
        evaluator.evaluate(frames if batch == 256 else _rows(frames, 300), out)
        for name in OUTPUTS:
            close(getattr(out, name), getattr(reference, name)[: out.size])


def test_native_evaluator_refuses_mismatched_buffers(frames, weight_file):
    evaluator = zodizadive.NetworkEvaluator(str(weight_file))
    with pytest.raises(ValueError, match="output buffer of 3 rows for 10000 frames"):
        evaluator.evaluate(frames, zodizadive.OutputBuffer(3))
    with pytest.raises(ValueError, match="widths 10, 20"):
        evaluator.evaluate(frames, zodizadive.OutputBuffer(frames.size, 10, 20))
    rows = _rows(frames, 4)
    rows.hp = rows.hp.astype(np.float64)
    with pytest.raises(TypeError, match="frames.hp has dtype float64; expected float32"):
        evaluator.evaluate(rows, zodizadive.OutputBuffer(4))
    out = zodizadive.OutputBuffer(4)
    out.policy.flags.writeable = False
    with pytest.raises(ValueError, match="not writeable"):
        evaluator.evaluate(_rows(frames, 4), out)


def _rewrite(path, target, **change):
    with np.load(path) as f:
        arrays = {n: f[n] for n in f.files}
    for name, value in change.items():
        if value is None:
            del arrays[name]
        else:
            arrays[name] = value
    np.savez(target, **arrays)
    return target


BAD_FILES = [
    ("missing", {"trunk_b": None}, "missing weight 'trunk_b'"),
    ("unknown", {"extra_w": np.zeros(3, np.float32)}, "unknown weight 'extra_w'"),
    ("shape", {"policy_w2": np.zeros((64, 314), np.float32)}, r"weight 'policy_w2' has shape \(64, 314\)"),
    ("version", {"format_version": np.array(2, np.int64)}, "version 2; this network reads version 1"),
    ("no version", {"format_version": None}, "no format_version"),
    ("dimensions", {"dimensions": np.arange(11, dtype=np.int64)}, "dimensions"),
]


@pytest.mark.parametrize("case, change, message", BAD_FILES, ids=[c[0] for c in BAD_FILES])
def test_weight_files_of_another_network_are_refused_by_both_readers(
    tmp_path, weight_file, case, change, message
):
    bad = _rewrite(weight_file, tmp_path / "bad.npz", **change)
    with pytest.raises(WeightsError, match=message) as e:
        load_weights(bad)
    assert e.value.path == str(bad)
    with pytest.raises(ValueError, match=message):
        zodizadive.NetworkEvaluator(str(bad))


def test_files_that_are_not_weight_files(tmp_path, weight_file, weights):
    junk = tmp_path / "junk.npz"
    junk.write_bytes(b"not a zip at all" * 10)
    with pytest.raises(WeightsError, match="not a weight file"):
        load_weights(junk)
    with pytest.raises(ValueError, match="not a weight file"):
        zodizadive.NetworkEvaluator(str(junk))
    with pytest.raises(ValueError, match="cannot open"):
        zodizadive.NetworkEvaluator(str(tmp_path / "absent.npz"))
    packed = tmp_path / "packed.npz"
    with np.load(weight_file) as f:
        np.savez_compressed(packed, **{n: f[n] for n in f.files})
    assert load_weights(packed).keys() == weights.keys()  # NumPy reads either
    with pytest.raises(ValueError, match="compressed; write the file with numpy.savez"):
        zodizadive.NetworkEvaluator(str(packed))
    with pytest.raises(WeightsError, match="has shape"):
        save_weights(tmp_path / "x.npz", {**weights, "trunk_w": np.zeros(3)})
    assert not list(tmp_path.glob("x.npz*"))


def test_weight_file_round_trip(weight_file, weights):
    loaded = load_weights(weight_file)
    assert all(np.array_equal(loaded[n], weights[n]) and loaded[n].dtype == np.float32 for n in weights)
    with zipfile.ZipFile(weight_file) as z:
        assert {i.compress_type for i in z.infolist()} == {zipfile.ZIP_STORED}


@pytest.mark.skip_asan("JAX or PyTorch over frames the reader made; no native call")
@pytest.mark.skipif(importlib.util.find_spec("jax") is None, reason="JAX is not installed")
def test_jax_forward_equals_the_reference(frames, weights):
    import jax.numpy as jnp

    from gen1_training import model_jax

    rows = _rows(frames, 2000)
    got = model_jax.forward(
        {n: jnp.asarray(a) for n, a in weights.items()},
        *(jnp.asarray(getattr(rows, f)) for f in INPUTS),
    )
    reference = forward(weights, rows, dtype=np.float64)
    for name in OUTPUTS:
        close(np.asarray(got[name]), getattr(reference, name), tol=1e-4)


@pytest.mark.skip_asan("JAX or PyTorch over frames the reader made; no native call")
@pytest.mark.skipif(importlib.util.find_spec("torch") is None, reason="PyTorch is not installed")
def test_torch_forward_equals_the_reference(frames, weights):
    import torch

    from gen1_training.model_torch import BattleNetwork

    rows = _rows(frames, 2000)
    net = BattleNetwork(weights)
    with torch.no_grad():
        got = net(*(torch.from_numpy(getattr(rows, f)) for f in INPUTS))
    reference = forward(weights, rows, dtype=np.float64)
    for name in OUTPUTS:
        close(got[name].numpy(), getattr(reference, name), tol=1e-4)


@pytest.mark.skip_asan("JAX or PyTorch over frames the reader made; no native call")
@pytest.mark.skipif(importlib.util.find_spec("jax") is None, reason="JAX is not installed")
def test_trainer_splits_logs_checkpoints_and_repeats_with_a_seed(tmp_path):
    from gen1_training.train import TrainConfig, main, train

    data = write_battles(tmp_path / "b.bin", 40, 1)
    config = TrainConfig(
        steps=6,
        batch_size=32,
        heldout_fraction=0.2,
        heldout_frames=64,
        eval_every=3,
        log_every=2,
        checkpoint_every=3,
        seed=4,
        threads=1,
    )
    lines = []
    final = train(data, tmp_path / "run", config, echo=lines.append)
    run = tmp_path / "run"
    assert sorted(p.name for p in run.glob("checkpoint-*.npz")) == [
        "checkpoint-0000003.npz",
        "checkpoint-0000006.npz",
    ]
    log = [json.loads(line) for line in (run / "log.jsonl").read_text().splitlines()]
    assert [e["step"] for e in log if "policy_loss" in e] == [2, 4, 6]
    assert [e["step"] for e in log if "heldout_value_loss" in e] == [3, 6]
    assert len(lines) == len(log)
    held = {r for r, _ in zodizadive.read_battle_data(str(run / "heldout.bin"))}
    trained = {r for r, _ in zodizadive.read_battle_data(str(run / "train.bin"))}
    assert held and trained and not held & trained
    assert len(held) + len(trained) == 40
    again = train(data, tmp_path / "again", config, echo=None)
    assert all(
        np.array_equal(a, b) for a, b in zip(load_weights(final).values(), load_weights(again).values())
    )
    zodizadive.NetworkEvaluator(final)
    assert main([data, "--out", str(tmp_path / "cli"), "--steps", "1", "--value-target", "bogus"]) == 1


def test_network_policy_plays_legal_choices_through_the_evaluation_tool(weight_file):
    import os
    import sys

    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tools"))
    import evaluate

    policy = evaluate.load_policy(f"network={weight_file}", 0)
    won, lost, drawn, _ = evaluate.evaluate(policy, "random", 8, seed=2, size=4, threads=1)
    assert won + lost + drawn == 8
    assert evaluate.evaluate(
        evaluate.load_policy(f"network={weight_file}", 0), "random", 8, seed=2, size=4, threads=1
    )[:3] == (won, lost, drawn)
    sampled = model.NetworkPolicy(weight_file, temperature=1.0, seed=3)
    assert sum(evaluate.evaluate(sampled, "random", 4, seed=2, size=4, threads=1)[:3]) == 4
    with pytest.raises(ValueError, match="temperature must be at least 0"):
        model.NetworkPolicy(weight_file, temperature=-1)


def test_battle_evaluation_equals_the_reference_while_its_bench_cache_turns_over(weight_file, weights):
    """The one-battle path (the search's leaf) keeps bench Pokémon's outputs by
    their encoded bytes. Twenty battles stepped in turn put about 200 bench
    Pokémon through a cache of 128, so entries are replaced while others of
    the same evaluation are still being summed; a battle repeated must give
    its first answer."""
    evaluator = zodizadive.NetworkEvaluator(str(weight_file))
    rng = np.random.default_rng(3)
    battles = [zodizadive.LiveBattle.random(s) for s in range(20)]
    rows, got = {name: [] for name in INPUTS}, []
    first = None
    for _ in range(12):
        for b in battles:
            if b.finished:
                continue
            value, policy = evaluator.evaluate_battle(b)
            got.append((value, policy))
            row = b.encode()
            row["k"] = np.array([[len(b.choices(0))], [len(b.choices(1))]], np.uint8)
            for name in INPUTS:
                rows[name].append(row[name])
            if first is None:
                first = (b, value, policy.copy())
            b.update(*(int(rng.choice(b.choices(p))) for p in (0, 1)))
    frames = type("Rows", (), {n: np.ascontiguousarray(np.stack(a)) for n, a in rows.items()})()
    reference = forward(weights, frames, dtype=np.float64)
    close([v for v, _ in got], reference.value[:, 0])
    close(np.stack([p for _, p in got]), reference.policy)
    assert len(got) > 150
    fresh = zodizadive.NetworkEvaluator(str(weight_file))
    b0 = zodizadive.LiveBattle.random(0)
    assert fresh.evaluate_battle(b0)[0] == first[1]
    assert np.array_equal(evaluator.evaluate_battle(b0)[1], first[2])
