"""Running a test's servers with every byte on this machine: a network
namespace with only the loopback device up, and a Ray cluster inside it bound
to 127.0.0.1."""

import contextlib
import ipaddress
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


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


def run_python_on_loopback(script, *args, home, timeout=240):
    """Runs a Python script in a loopback-only namespace (None where none can
    be made) without the sanitizer runtime, which Ray's programs do not take."""
    prefix = loopback_namespace()
    if prefix is None:
        return None
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    env["HOME"] = str(home)  # Ray keeps a token under the home directory
    command = [*prefix, "sh", "-c", 'ip link set lo up && exec "$@"', "sh", sys.executable, str(script)]
    return subprocess.run(
        [*command, *map(str, args)], env=env, capture_output=True, text=True, timeout=timeout
    )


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


@contextlib.contextmanager
def private_ray(num_cpus):
    """A Ray cluster on 127.0.0.1 only; on leaving, checks that nothing listened
    beyond loopback and shuts it down."""
    import ray

    devices = [line.split(":")[0].strip() for line in Path("/proc/self/net/dev").read_text().splitlines()[2:]]
    assert devices == ["lo"], devices
    # Short: Ray's socket paths must fit in a sockaddr_un.
    temp = tempfile.mkdtemp(prefix="ray", dir="/tmp")
    try:
        ray.init(
            num_cpus=num_cpus,
            include_dashboard=False,
            _node_ip_address="127.0.0.1",
            _temp_dir=temp,
            log_to_driver=False,
        )
        assert ray.cluster_resources().get("CPU") == num_cpus
        yield ray
        addresses = listening()
        assert addresses, "Ray listens on nothing?"
        assert all(a.is_loopback for a in addresses), addresses
        ray.shutdown()
    finally:
        shutil.rmtree(temp, ignore_errors=True)
