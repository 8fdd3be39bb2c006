"""Run by test_shards.py inside a network namespace with only the loopback
device up: a shard job on a local Ray cluster of four worker processes, a
rerun after damage, and a check that nothing listens beyond loopback.

    ray_job.py WORKDIR SINGLE_WRITER_FILE
"""

import ipaddress
import os
import shutil
import sys
import tempfile
from pathlib import Path

import ray

import gen1_training as g


def listening():
    """The local address of every listening TCP socket and bound UDP socket."""
    out = []
    for name in ("tcp", "tcp6", "udp", "udp6"):
        for line in Path(f"/proc/net/{name}").read_text().splitlines()[1:]:
            local, state = line.split()[1], line.split()[3]
            if name.startswith("tcp") and state != "0A":  # LISTEN
                continue
            raw = bytes.fromhex(local.split(":")[0])
            # /proc writes each 32-bit word in host (little-endian) order.
            raw = b"".join(raw[i : i + 4][::-1] for i in range(0, len(raw), 4))
            address = ipaddress.ip_address(raw)
            out.append(getattr(address, "ipv4_mapped", None) or address)
    return out


def main():
    work, single = Path(sys.argv[1]), Path(sys.argv[2]).read_bytes()
    devices = [line.split(":")[0].strip() for line in Path("/proc/self/net/dev").read_text().splitlines()[2:]]
    assert devices == ["lo"], devices
    # Short: Ray's socket paths must fit in a sockaddr_un.
    temp = tempfile.mkdtemp(prefix="ray", dir="/tmp")
    try:
        ray.init(
            num_cpus=4,
            include_dashboard=False,
            _node_ip_address="127.0.0.1",
            _temp_dir=temp,
            log_to_driver=False,
        )
        assert ray.cluster_resources().get("CPU") == 4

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

        addresses = listening()
        assert addresses, "Ray listens on nothing?"
        assert all(a.is_loopback for a in addresses), addresses
        ray.shutdown()
    finally:
        shutil.rmtree(temp, ignore_errors=True)
    print("ok")


if __name__ == "__main__":
    main()
