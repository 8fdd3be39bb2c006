"""Run by test_selfplay.py inside a network namespace with only the loopback
device up: a loop of one generation whose shards are Ray tasks on a private
cluster, with the Ray worker of one shard killed while its writer runs.

    selfplay_ray_job.py WORKDIR
"""

import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from loopback import private_ray

from gen1_training.selfplay import SelfplaySettings, search_player, selfplay
from gen1_training.shards import Manifest, writer_tool

SETTINGS = SelfplaySettings(
    battles=60,
    iterations=400,
    window=1,
    train_steps=2,
    batch_size=16,
    heldout_fraction=0.3,
    eval_battles=2,
    shard_size=15,
    seed=2,
)


def kill_one_worker(battles: Path, killed: list) -> None:
    """SIGKILLs the parent (the Ray worker) of the first writer seen writing
    into battles."""
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
                if not any(str(battles).encode() in a and a.endswith(b".tmp") for a in cmdline):
                    continue
                parent = int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
                os.kill(parent, signal.SIGKILL)
            except (OSError, ValueError):
                continue
            killed.append(parent)
            return
        time.sleep(0.002)


def main():
    work = Path(sys.argv[1])
    with private_ray(2):
        run = work / "run"
        killed = []
        killer = threading.Thread(target=kill_one_worker, args=(run / "gen-000" / "battles", killed))
        killer.start()
        data = selfplay(run, 1, SETTINGS, use_ray=True, threads=2, progress=None)
        killer.join()
        assert killed, "no writer was caught running"
        assert set(data["stages"]) == {"0.evaluate", "0.generate", "1.train", "1.evaluate"}
        manifest = Manifest.load(run / "gen-000" / "battles")
        assert all(s.sha256 and s.records == SETTINGS.shard_size for s in manifest.shards)
        single = work / "single.bin"
        spec = search_player(SETTINGS.iterations)
        subprocess.run(
            [
                writer_tool(),
                "-q",
                "-n",
                str(SETTINGS.battles),
                "-s",
                str(SETTINGS.seed * 1000),
                "--p1",
                spec,
                "--p2",
                spec,
                "-o",
                str(single),
            ],
            check=True,
        )
        assert b"".join(Path(p).read_bytes() for p in manifest.paths()) == single.read_bytes()
    print("ok")


if __name__ == "__main__":
    main()
