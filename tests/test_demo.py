"""The demo runs the whole data path end to end on a small data set."""
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_demo_runs_and_reports(tmp_path):
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "demo.py"), "--battles", "40",
                           "--teams", "30", "--batch", "256", "--threads", "2",
                           "--keep", str(tmp_path)], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    for text in ("wrote 40 battles", "indexed 40 records", "sampled 256 frames with 2 threads",
                 "frames/s", "team building: 256 rows", "rows/s"):
        assert text in proc.stdout, proc.stdout
    assert "40/40" in proc.stderr and "30/30" in proc.stderr  # the writer's progress bars
    assert (tmp_path / "teams.bin").stat().st_size == 30 * 128


def test_demo_rejects_bad_arguments():
    proc = subprocess.run([sys.executable, str(ROOT / "tools" / "demo.py"), "--batch", "0"],
                          capture_output=True, text=True)
    assert proc.returncode == 2 and "expected a positive number" in proc.stderr
