"""The shell scripts' Debian installs: a line before apt-get runs, sudo when
not root, and nothing but a message naming the packages without either."""

import pathlib
import subprocess

import pytest

pytestmark = pytest.mark.skip_asan("drives the shell scripts with fake commands")

ROOT = pathlib.Path(__file__).resolve().parents[1]


def fake(bin_dir, name, body):
    path = bin_dir / name
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(0o755)


@pytest.mark.parametrize(
    "uid, has_sudo, expected",
    [
        (
            "0",
            False,
            [
                "test: installing pkg-a pkg-b from Debian for the fuzzers (apt-get, a minute or two)",
                "apt-get update -qq",
                "apt-get install -y -qq pkg-a pkg-b",
            ],
        ),
        (
            "1000",
            True,
            [
                "test: installing pkg-a pkg-b from Debian for the fuzzers (apt-get through sudo, "
                "a minute or two)",
                "sudo",
                "apt-get update -qq",
                "sudo",
                "apt-get install -y -qq pkg-a pkg-b",
            ],
        ),
        ("1000", False, []),
    ],
)
def test_install_packages(tmp_path, uid, has_sudo, expected):
    # Only these fakes on PATH: no real sudo or apt-get can run.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    log = tmp_path / "log"
    fake(bin_dir, "id", f"echo {uid}")
    fake(bin_dir, "apt-get", f'echo "apt-get $*" >> {log}')
    (bin_dir / "env").symlink_to("/usr/bin/env")
    if has_sudo:
        fake(bin_dir, "sudo", f'echo sudo >> {log}; exec "$@"')
    with open(log, "a") as out:
        proc = subprocess.run(
            [
                "/bin/bash",
                "-c",
                f'SCRIPT=test; . {ROOT}/scripts/lib.sh; install_packages "the fuzzers" pkg-a pkg-b',
            ],
            stdout=out,
            stderr=subprocess.PIPE,
            text=True,
            env={"PATH": str(bin_dir)},
        )
    assert log.read_text().splitlines() == expected
    if expected:
        assert proc.returncode == 0 and proc.stderr == ""
    else:
        assert proc.returncode == 1
        assert proc.stderr == (
            "test: the fuzzers need the Debian packages pkg-a pkg-b, which are "
            "missing; not root and no sudo, so install them (apt-get install "
            "pkg-a pkg-b) and run again\n"
        )
