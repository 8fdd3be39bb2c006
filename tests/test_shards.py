"""Shard generation: the joined shards are the single writer's file, a rerun
writes only what is missing or damaged, each rank gets its share; and the same
job on a local Ray cluster kept to the loopback device."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
from battle_files import write_battles

import gen1_training as g

HERE = Path(__file__).resolve().parent


def joined(manifest):
    return b"".join(Path(p).read_bytes() for p in manifest.paths())


def inodes(manifest):
    return {s.file: os.stat(manifest.directory / s.file).st_ino for s in manifest.shards}


def test_shards_join_into_the_writers_file_and_a_rerun_mends_only_damage(tmp_path):
    out = tmp_path / "job"
    m = g.generate(out, 23, seed=9, shard_size=5, use_ray=False, players=("greedy", "random"))
    single = Path(write_battles(tmp_path / "all.bin", 23, 9, "--p1", "greedy"))
    assert joined(m) == single.read_bytes()
    assert [(s.start, s.count, s.records) for s in m.shards] == [
        (0, 5, 5),
        (5, 5, 5),
        (10, 5, 5),
        (15, 5, 5),
        (20, 3, 3),
    ]
    assert g.Manifest.load(out).shards == m.shards

    before = inodes(m)
    (out / m.shards[0].file).unlink()  # missing
    data = bytearray((out / m.shards[2].file).read_bytes())
    data[1000] ^= 1
    (out / m.shards[2].file).write_bytes(data)  # damaged in place
    listed = json.loads((out / "manifest.json").read_text())
    listed["shards"][3]["sha256"] = None  # written but never listed
    (out / "manifest.json").write_text(json.dumps(listed))
    again = g.generate(out, 23, seed=9, shard_size=5, use_ray=False, players=("greedy", "random"))
    after = inodes(again)
    # A rewritten shard is renamed over the old file, so it has a new inode
    # (the deleted one may get its old number back, so it is left out).
    kept = {f for f in before if before[f] == after[f]} - {m.shards[0].file}
    assert kept == {m.shards[1].file, m.shards[4].file}
    assert joined(again) == single.read_bytes() and again.shards == m.shards


def test_a_job_killed_midway_resumes_with_the_shards_it_finished(tmp_path):
    out = tmp_path / "job"
    cmd = [
        sys.executable,
        "-m",
        "gen1_training.generate",
        str(out),
        "-n",
        "400",
        "-s",
        "3",
        "--shard-size",
        "20",
        "--no-ray",
        "-q",
    ]
    job = subprocess.Popen(cmd, start_new_session=True)
    deadline = time.monotonic() + 60
    finished = []
    while time.monotonic() < deadline and len(finished) < 3:
        try:
            finished = [s for s in g.Manifest.load(out).shards if s.sha256]
        except (FileNotFoundError, g.ShardError):
            pass
        time.sleep(0.005)
    os.killpg(job.pid, signal.SIGKILL)  # the job and its writer, as a crash would
    job.wait()
    assert len(finished) >= 3
    # What the job listed as finished when it was killed is not written again.
    listed = {s.file: os.stat(out / s.file).st_ino for s in g.Manifest.load(out).shards if s.sha256}
    m = g.generate(out, 400, seed=3, shard_size=20, use_ray=False)
    assert all(os.stat(out / f).st_ino == ino for f, ino in listed.items())
    assert joined(m) == Path(write_battles(tmp_path / "all.bin", 400, 3)).read_bytes()
    assert not [p for p in os.listdir(out) if p.endswith(".tmp")]


def test_other_settings_in_the_same_directory_are_refused(tmp_path):
    g.generate(tmp_path, 4, seed=1, shard_size=2, use_ray=False)
    for change in [dict(seed=2), dict(battles=5), dict(shard_size=3), dict(max_turns=10)]:
        kwargs = dict(battles=4, seed=1, shard_size=2, use_ray=False) | change
        with pytest.raises(g.ShardError, match="made with seed 1, 4 battles"):
            g.generate(tmp_path, **kwargs)


@pytest.mark.parametrize(
    "shards, world, expected",
    [
        (5, 2, [[0, 2, 4], [1, 3]]),
        (3, 3, [[0], [1], [2]]),
        (4, 1, [[0, 1, 2, 3]]),
    ],
)
def test_shards_for_rank_gives_every_shard_to_one_rank(tmp_path, shards, world, expected):
    m = g.generate(tmp_path, shards, shard_size=1, use_ray=False)
    paths = m.paths()
    assert [g.shards_for_rank(tmp_path, r, world) for r in range(world)] == [
        [paths[i] for i in share] for share in expected
    ]


@pytest.mark.parametrize("rank, world", [(2, 2), (-1, 2), (0, 0), (0, 3)])
def test_shards_for_rank_refuses_impossible_splits(tmp_path, rank, world):
    m = g.generate(tmp_path, 2, shard_size=1, use_ray=False)
    with pytest.raises(ValueError):
        g.shards_for_rank(m, rank, world)


def loopback_namespace():
    """The command prefix that runs a program in a network namespace of its own
    with only the loopback device up, or None where that cannot be made."""
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        return None
    probe = subprocess.run(["unshare", "--net", "true"], capture_output=True)
    if probe.returncode != 0:
        probe = subprocess.run(["unshare", "--net", "--map-root-user", "true"], capture_output=True)
        if probe.returncode != 0:
            return None
        return ["unshare", "--net", "--map-root-user"]
    return ["unshare", "--net"]


@pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="Ray's own programs do not run under the sanitizer runtime",
)
def test_ray_job_on_a_loopback_only_cluster(tmp_path):
    pytest.importorskip("ray")
    prefix = loopback_namespace()
    if prefix is None:
        pytest.skip("cannot make a network namespace here")
    single = Path(write_battles(tmp_path / "all.bin", 30, 4))
    script = HERE / "helpers" / "ray_job.py"
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    env["HOME"] = str(tmp_path)  # Ray keeps a token under the home directory
    run = subprocess.run(
        [
            *prefix,
            "sh",
            "-c",
            'ip link set lo up && exec "$@"',
            "sh",
            sys.executable,
            str(script),
            str(tmp_path),
            str(single),
        ],
        env=env,
        capture_output=True,
        text=True,
        timeout=240,
    )
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().splitlines()[-1] == "ok", run.stdout


def test_private_ray_cluster_takes_the_usable_cores(tmp_path, monkeypatch):
    # A stand-in Ray records what the job asks of it: the private cluster's
    # CPUs are the cores this process may use, not the machine's.
    import types

    asked = {}
    fake = types.ModuleType("ray")
    fake.is_initialized = lambda: False
    fake.init = lambda **kw: asked.update(kw)
    fake.remote = lambda **kw: lambda f: types.SimpleNamespace(remote=lambda *a: None)
    monkeypatch.setitem(sys.modules, "ray", fake)
    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: {3, 5})
    from gen1_training import shards

    shards._ray_runner(None, None)
    assert asked["num_cpus"] == 2 and asked["_node_ip_address"] == "127.0.0.1"
    shards._ray_runner(None, 7)
    assert asked["num_cpus"] == 7
