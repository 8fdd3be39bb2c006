"""The evaluation script: exact battle counts, seeded results, the interval."""

import os
import re
import subprocess
import sys

import pytest

ROOT = os.path.join(os.path.dirname(__file__), "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import evaluate  # noqa: E402


@pytest.mark.parametrize("battles, size", [(37, 8), (5, 256), (16, 4)])
def test_counts_exactly_the_battles_asked_for_and_repeats_with_the_seed(battles, size):
    first = evaluate.evaluate(evaluate.random_policy(1), "random", battles, seed=3, size=size, threads=2)
    assert sum(first[:3]) == battles
    assert (
        evaluate.evaluate(evaluate.random_policy(1), "random", battles, seed=3, size=size, threads=1) == first
    )


def test_wilson_interval():
    assert evaluate.wilson(0, 0) == (0.0, 1.0)
    low, high = evaluate.wilson(50, 100)
    assert low == pytest.approx(0.4038, abs=1e-4) and high == pytest.approx(0.5962, abs=1e-4)
    assert evaluate.wilson(0, 10)[0] == 0.0 and evaluate.wilson(10, 10)[1] == pytest.approx(1.0)


def test_command_line_with_a_policy_from_a_file(tmp_path):
    path = tmp_path / "mine.py"
    path.write_text(
        "import numpy\n"
        "def policy(batch, mask):\n"
        "    assert batch['pokemon'].shape[1:] == (2, 6, 198) and mask.shape[1] == 9\n"
        "    return mask.sum(axis=1) - 1\n"
    )
    run = [sys.executable, os.path.join(ROOT, "tools", "evaluate.py")]
    out = subprocess.run(
        run + ["--policy", f"{path}:policy", "-n", "20", "--size", "8"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    assert re.search(
        r"vs random +win rate (\d\.\d{3}) +95% interval \[\d\.\d{3}, \d\.\d{3}\] +"
        r"\(\d+ won, \d+ lost, \d+ drawn",
        out,
    ), out
    floats = tmp_path / "floats.py"
    floats.write_text("import numpy\ndef policy(batch, mask):\n    return numpy.full(len(mask), 0.9)\n")
    for args, message in [
        (["--policy", f"{floats}:policy", "-n", "4"], "actions of dtype float64; places are integers"),
        (["--opponent", "nobody"], "unknown opponent 'nobody'"),
        (["--policy", "nothing"], "expected random, attack, module:function"),
        (["-n", "0"], "--battles must be at least 1"),
    ]:
        bad = subprocess.run(run + args, capture_output=True, text=True)
        assert bad.returncode != 0 and message in bad.stderr
