"""The loop of generations on a tiny scale: every stage recorded with its seed,
a rerun that does nothing, other settings refused, and runs killed inside
and between stages that finish with nothing rewritten."""

import dataclasses
import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import pytest
from loopback import run_python_on_loopback

from gen1_training import ShardError
from gen1_training.selfplay import MANIFEST, SelfplaySettings, selfplay
from gen1_training.shards import Manifest

pytestmark = pytest.mark.skip_asan(
    "drives the writer tool and the trainer in processes this run does not sanitize"
)

pytest.importorskip("jax")
HERE = Path(__file__).parent

TINY = SelfplaySettings(
    battles=6,
    iterations=10,
    window=1,
    train_steps=3,
    batch_size=16,
    heldout_fraction=0.5,
    eval_battles=2,
    shard_size=3,
    seed=5,
)


def _files(directory):
    """(inode, mtime) of every shard and weight file under directory."""
    out = {}
    for root, _, names in os.walk(directory):
        for name in names:
            if name.endswith((".bin", ".npz")) and not name.startswith("."):
                st = os.stat(os.path.join(root, name))
                out[os.path.join(root, name)] = (st.st_ino, st.st_mtime_ns)
    return out


def test_generations_recorded_and_rerun_does_nothing(tmp_path):
    lines = []
    data = selfplay(tmp_path, 2, TINY, workers=2, threads=2, progress=lines.append)
    stages = data["stages"]
    assert set(stages) == {
        "0.evaluate",
        "0.generate",
        "1.train",
        "1.evaluate",
        "1.generate",
        "2.train",
        "2.evaluate",
    }
    assert all("seed" in e and e["seconds"] >= 0 for e in stages.values())
    assert len({stages[f"{g}.generate"]["seed"] for g in (0, 1)}) == 2
    # The window of one generation, and the warm start from the previous network.
    assert all("gen-001" in p for p in stages["2.train"]["data"])
    assert stages["2.train"]["initial"] == stages["1.train"]["weights"]
    assert stages["1.train"]["initial"] is None
    for g in (0, 1):
        shards = Manifest.load(tmp_path / f"gen-{g:03d}" / "battles")
        assert sum(s.records for s in shards.shards) == TINY.battles and all(s.sha256 for s in shards.shards)
    against = {(p["a"], p["b"]) for p in stages["2.evaluate"]["pairings"]}
    assert {("network g2", "random"), ("network g2", "greedy")} <= against
    assert "search g0" in data["strength"] and "network g2" in data["strength"]
    assert (tmp_path / "strength.svg").read_text().startswith("<svg")
    assert all("left in the run" in line for line in lines if "stage " in line and "/7" in line)
    assert json.loads((tmp_path / MANIFEST).read_text())["stages"] == stages

    before, again = _files(tmp_path), []
    assert selfplay(tmp_path, 2, TINY, workers=2, threads=2, progress=again.append)["stages"] == stages
    assert _files(tmp_path) == before
    assert not [line for line in again if "stage" in line]

    with pytest.raises(ShardError, match=r"iterations 10 \(asked 11\)"):
        selfplay(tmp_path, 2, dataclasses.replace(TINY, iterations=11), progress=None)


def _run_until(directory, marker):
    """Runs the command line, killed with SIGKILL once a line holds marker
    (never, for None); returns every line it printed."""
    settings = dataclasses.asdict(TINY)
    args = [f"--{k.replace('_', '-')}={v}" for k, v in settings.items() if v is not None]
    cmd = [sys.executable, "-m", "gen1_training.selfplay", str(directory), "-g", "1", "--workers", "1"]
    proc = subprocess.Popen(
        [*cmd, "--threads", "2", *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True
    )
    lines = []
    for line in proc.stderr:
        lines.append(line)
        if marker is not None and marker in line:
            proc.send_signal(signal.SIGKILL)
            break
    proc.stderr.read()
    status = proc.wait(timeout=120)
    assert status == (-signal.SIGKILL if marker else 0), "".join(lines)
    return lines


def test_killed_inside_and_between_stages_continues(tmp_path):
    _run_until(tmp_path, "gen 0 generate: shard")  # inside generation
    shards = Manifest.load(tmp_path / "gen-000" / "battles")
    kept = {
        p: v
        for p, v in _files(tmp_path).items()
        if os.path.basename(p) in {s.file for s in shards.shards if s.sha256}
    }
    assert kept
    _run_until(tmp_path, "gen 1 train: step")  # inside training
    assert "1.train" not in json.loads((tmp_path / MANIFEST).read_text())["stages"]
    _run_until(tmp_path, "gen 1 train: done")  # between training and evaluation
    weights = {p: v for p, v in _files(tmp_path).items() if p.endswith("weights.npz")}
    last = _run_until(tmp_path, None)
    assert not any("generate" in line or "train" in line for line in last), last
    data = json.loads((tmp_path / MANIFEST).read_text())
    assert set(data["stages"]) == {"0.evaluate", "0.generate", "1.train", "1.evaluate"}
    after = _files(tmp_path)
    assert all(after[p] == v for p, v in {**kept, **weights}.items())
    assert len(data["runs"]) == 4


@pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="Ray's own programs do not run under the sanitizer runtime",
)
def test_ray_generation_survives_a_killed_worker(tmp_path):
    pytest.importorskip("ray")
    run = run_python_on_loopback(HERE / "helpers" / "selfplay_ray_job.py", tmp_path, home=tmp_path)
    if run is None:
        pytest.skip("cannot make a network namespace here")
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().splitlines()[-1] == "ok", run.stdout
