"""The demo runs the whole data path end to end on a small data set."""

import pathlib
import subprocess
import sys

import pytest

import zodizadive

pytestmark = pytest.mark.skip_asan(
    "the demo's end-to-end path, whose native calls the reader and sampler tests drive"
)

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEMO = ROOT / "tools" / "demo.py"


def demo(*args):
    return subprocess.run(
        [sys.executable, str(DEMO), *map(str, args)], capture_output=True, text=True, timeout=120
    )


def test_demo_runs_and_reports(tmp_path):
    proc = demo(
        "--battles",
        40,
        "--teams",
        30,
        "--batch",
        256,
        "--threads",
        2,
        "--steps",
        10,
        "--iterations",
        50,
        "--keep",
        tmp_path,
    )
    assert proc.returncode == 0, proc.stderr
    for text in (
        "wrote 40 battles",
        "indexed 40 records",
        "sampled 256 frames with 2 threads",
        "training steps 1-2: mean cross-entropy",
        "training steps 9-10:",
        "frames/s warm",
        "team building: 256 rows",
        "rows/s warm",
        "the first call took",
        "MB buffer",
    ):
        assert text in proc.stdout, proc.stdout
    # Standard error is a pipe here: the writer's summary, no bar redrawn into it.
    assert "40 battles" in proc.stderr and "30 trajectories" in proc.stderr
    assert "\r" not in proc.stderr and "40/40" not in proc.stderr
    assert (tmp_path / "teams.bin").stat().st_size == 30 * 128
    # Search records: real iteration counts, the option's on every turn.
    records = zodizadive.read_battle_data(str(tmp_path / "battles.bin"))
    frames = zodizadive.EncodedBattleFrames.from_bytes(*records[0])
    assert (frames.iterations == 50).all()
    # Its training batches are seeded: a rerun on one thread prints the same losses.
    again = demo(*proc.args[2:-2], "--threads", 1, "--keep", tmp_path / "again")
    losses = [[line for line in p.stdout.splitlines() if "cross-entropy" in line] for p in (proc, again)]
    assert losses[0] and losses[0] == losses[1]


@pytest.mark.parametrize(
    "args, message",
    [
        (["--batch", "0"], "expected a positive number"),
        # The writer names the fault; the demo adds its exit status, not a traceback.
        (["--player", "nobody", "--battles", "2", "--teams", "2"], "the writer tool failed"),
    ],
)
def test_demo_rejects_bad_arguments(tmp_path, args, message):
    proc = demo(*args, "--keep", tmp_path)
    assert proc.returncode != 0 and message in proc.stderr
    assert "Traceback" not in proc.stderr
