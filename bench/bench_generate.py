"""Shard generation on a local Ray cluster of W worker processes (default 4)
against one writer-tool process writing the same battles.

The cluster is started inside a network namespace of its own with only the
loopback device up (the script re-runs itself under `unshare --net`), bound to
127.0.0.1, and is up before the clock starts. Prints battles/s for both and
the ratio (goal: at least 3x with 4 workers). Needs Ray (`pip install ray`).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from timing import best, cores, cpu_model

import gen1_training as g
from gen1_training.shards import writer_tool


def devices():
    with open("/proc/self/net/dev") as f:
        return [line.split(":")[0].strip() for line in f.read().splitlines()[2:]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--battles", type=int, default=64000)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--shards", type=int, default=16)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument(
        "--ray-niceness",
        type=int,
        default=os.nice(0),
        help="niceness of the Ray workers (default: this process's)",
    )
    ap.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()

    if not args.inside:
        cmd = [
            "unshare",
            "--net",
            "sh",
            "-c",
            'ip link set lo up && exec "$@"',
            "sh",
            sys.executable,
            *sys.argv,
            "--inside",
        ]
        sys.exit(subprocess.run(cmd).returncode)
    assert devices() == ["lo"], devices()

    import ray

    usable = cores()
    temp = tempfile.mkdtemp(prefix="ray", dir="/tmp")
    with tempfile.TemporaryDirectory() as tmp:
        single = os.path.join(tmp, "all.bin")
        cmd = [writer_tool(), "-q", "-n", str(args.battles), "-s", "1", "-o", single]
        t_single = best(lambda: subprocess.run(cmd, check=True), args.runs)

        # The machine's own ceiling: W writer processes side by side, no Ray.
        part = -(-args.battles // args.workers)

        def side_by_side():
            procs = [
                subprocess.Popen(
                    [
                        writer_tool(),
                        "-q",
                        "-n",
                        str(min(part, args.battles - i * part)),
                        "-s",
                        "1",
                        "--start",
                        str(i * part),
                        "-o",
                        os.path.join(tmp, f"part{i}.bin"),
                    ]
                )
                for i in range(args.workers)
            ]
            assert all(p.wait() == 0 for p in procs)

        t_plain = best(side_by_side, args.runs)

        # Ray starts its workers at niceness 15; on a machine shared with other
        # jobs that measures the priority, not the scaling, so both sides run at
        # the same one unless --ray-niceness says otherwise.
        os.environ["RAY_worker_niceness"] = str(args.ray_niceness)
        ray.init(
            num_cpus=args.workers,
            include_dashboard=False,
            _node_ip_address="127.0.0.1",
            _temp_dir=temp,
            log_to_driver=False,
        )
        g.generate(os.path.join(tmp, "warm"), args.workers, seed=1, shard_size=1)  # workers up
        size = -(-args.battles // args.shards)
        runs = iter(range(args.runs))

        def job():
            g.generate(os.path.join(tmp, f"job{next(runs)}"), args.battles, seed=1, shard_size=size)

        t_ray = best(job, args.runs)
        with open(single, "rb") as f:
            same = f.read() == b"".join(
                open(p, "rb").read() for p in g.Manifest.load(os.path.join(tmp, "job0")).paths()
            )
        ray.shutdown()
    shutil.rmtree(temp, ignore_errors=True)
    print(
        f"machine: {cpu_model()}, {usable} usable cores; {args.battles} battles, "
        f"{args.shards} shards, {args.workers} Ray workers at niceness {args.ray_niceness}"
    )
    print(f"one writer process  {args.battles / t_single:9.0f} battles/s ({t_single:.2f} s)")
    print(f"Ray, {args.workers} workers      {args.battles / t_ray:9.0f} battles/s ({t_ray:.2f} s)")
    print(
        f"{args.workers} writer processes  {args.battles / t_plain:9.0f} battles/s ({t_plain:.2f} s), "
        f"no Ray: the machine's ceiling, {t_single / t_plain:.2f}x"
    )
    print(
        f"ratio {t_single / t_ray:.2f} (goal >= 3 with 4 workers); shards join into the single file: {same}"
    )
    print(f"load average {os.getloadavg()[0]:.1f} (other jobs on the machine)")


if __name__ == "__main__":
    main()
