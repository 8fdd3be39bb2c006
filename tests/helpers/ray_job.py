"""Run by test_shards.py inside a network namespace with only the loopback
device up: a shard job on a local Ray cluster of four worker processes, a
rerun after damage, and a check that nothing listens beyond loopback.

    ray_job.py WORKDIR SINGLE_WRITER_FILE
"""

import os
import sys
from pathlib import Path

from loopback import private_ray

import gen1_training as g


def main():
    work, single = Path(sys.argv[1]), Path(sys.argv[2]).read_bytes()
    with private_ray(4):
        out = work / "job"
        m = g.generate(out, 30, seed=4, shard_size=5)
        assert b"".join(Path(p).read_bytes() for p in m.paths()) == single

        ino = {s.file: os.stat(out / s.file).st_ino for s in m.shards}
        (out / m.shards[1].file).unlink()
        damaged = bytearray((out / m.shards[3].file).read_bytes())
        damaged[-1] ^= 0xFF
        (out / m.shards[3].file).write_bytes(damaged)
        again = g.generate(out, 30, seed=4, shard_size=5)
        # A rewritten shard is renamed over the old file, so it has a new inode
        # (the deleted one may get its old number back, so it is left out).
        rewritten = {f for f in ino if f != m.shards[1].file and os.stat(out / f).st_ino != ino[f]}
        assert rewritten == {m.shards[3].file}, rewritten
        assert b"".join(Path(p).read_bytes() for p in again.paths()) == single

    print("ok")


if __name__ == "__main__":
    main()
