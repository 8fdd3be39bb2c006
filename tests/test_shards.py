"""Shard generation: the joined shards are the single writer's file, a rerun
writes only what is missing or damaged, each rank gets its share; and the same
job on a local Ray cluster kept to the loopback device."""

import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest
from battle_files import write_battles
from loopback import run_python_on_loopback

import gen1_training as g

pytestmark = pytest.mark.skip_asan(
    "the shard job's orchestration around writer processes this run does not sanitize"
)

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


@pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", ""),
    reason="Ray's own programs do not run under the sanitizer runtime",
)
def test_ray_job_on_a_loopback_only_cluster(tmp_path):
    pytest.importorskip("ray")
    single = Path(write_battles(tmp_path / "all.bin", 30, 4))
    run = run_python_on_loopback(HERE / "helpers" / "ray_job.py", tmp_path, single, home=tmp_path)
    if run is None:
        pytest.skip("cannot make a network namespace here")
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().splitlines()[-1] == "ok", run.stdout


def test_every_writer_setting_reaches_the_writer_and_is_checked_before_the_manifest(tmp_path):
    search = dict(
        iterations=20,
        selector="rm",
        exploration=0.2,
        leaf="rollout",
        rollout_updates=3,
        play_policy="empirical",
        temperature=0.5,
    )
    m = g.generate(
        tmp_path / "job", 2, seed=4, players=("search", "greedy"), max_turns=8, use_ray=False, **search
    )
    flags = ["--iterations", "20", "--selector", "rm", "--exploration", "0.2", "--leaf", "rollout"]
    flags += ["--rollout-updates", "3", "--play-policy", "empirical", "--temperature", "0.5"]
    single = write_battles(tmp_path / "all.bin", 2, 4, "--p1", "search", "--p2", "greedy", "-t", "8", *flags)
    assert joined(m) == Path(single).read_bytes()
    # The invented iteration counts, under the writer's name for them.
    m = g.generate(tmp_path / "invented", 2, max_iterations=7, use_ray=False)
    assert "--invented-iterations" in m.writer_args
    for bad, reason in [
        (dict(iterations=0), "--iterations: expected 1..16777216"),
        (dict(selector="ucb"), "--selector: expected exp3 or rm"),
        (
            dict(leaf="deep"),
            "--leaf: player 'search' option leaf='deep': expected hp or rollout or greedy or network",
        ),
        (
            dict(players=("search", "nobody")),
            "unknown player 'nobody'; the built-in players are random, greedy, search, search-v1",
        ),
    ]:
        job = tmp_path / "refused"
        with pytest.raises(ValueError, match=reason):
            g.generate(job, 2, use_ray=False, **bad)
        assert not (job / "manifest.json").exists()
    # The command line: refused with the reason, and the corrected command then runs.
    cmd = [sys.executable, "-m", "gen1_training.generate", str(job), "-n", "2", "--no-ray", "-q"]
    bad = subprocess.run(cmd + ["--iterations", "0"], capture_output=True, text=True)
    assert bad.returncode == 1 and "expected 1..16777216" in bad.stderr
    subprocess.run(cmd + ["--max-iterations", "5"], check=True)
    for workers in ["0", "-1"]:
        bad = subprocess.run(cmd + ["--workers", workers], capture_output=True, text=True, timeout=60)
        assert bad.returncode != 0 and "--workers must be at least 1" in bad.stderr
    with pytest.raises(ValueError, match="workers must be at least 1"):
        g.generate(tmp_path / "none", 2, workers=0)


@pytest.mark.parametrize("body", ["[]", "3", "null", '"x"'])
def test_a_manifest_that_is_not_an_object_is_a_shard_error(tmp_path, body):
    (tmp_path / "manifest.json").write_text(body)
    for call in [lambda: g.Manifest.load(tmp_path), lambda: g.shards_for_rank(tmp_path, 0, 1)]:
        with pytest.raises(g.ShardError, match="not a shard manifest"):
            call()
    with pytest.raises(g.ShardError, match="not a shard manifest"):
        g.generate(tmp_path, 2, use_ray=False)


@pytest.mark.parametrize("name", ["/etc/hostname", "../outside.bin", "sub/../../x.bin", "", "./", 3])
def test_shard_names_are_confined_to_the_job_directory(tmp_path, name):
    job = tmp_path / "job"
    g.generate(job, 2, shard_size=1, use_ray=False)
    listed = json.loads((job / "manifest.json").read_text())
    listed["shards"][1]["file"] = name
    (job / "manifest.json").write_text(json.dumps(listed))
    for call in [lambda: g.Manifest.load(job), lambda: g.shards_for_rank(job, 0, 1)]:
        with pytest.raises(g.ShardError, match="is not a name inside the job's directory"):
            call()
    # Nothing outside is read or written by a rerun either.
    with pytest.raises(g.ShardError):
        g.generate(job, 2, shard_size=1, use_ray=False)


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
