"""Writes the fuzz targets' seed corpora from the project's own writers.

    python tests/fuzz/make_corpora.py WRITE_BATTLES OUT_DIR

OUT_DIR/<target>/ gets a few dozen small seeds per target: single records
(record, replay), short files of records (battle_file), battle states with
their recorded choices (engine) and 128-byte trajectories (trajectory).
"""

import pathlib
import shutil
import struct
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tools"))
import write_trajectories  # noqa: E402

BATTLE = 384
OPTIONS = 128


def battles(write_battles, out, count, seed, turns=None):
    args = [write_battles, "-q", "-n", str(count), "-s", str(seed), "-o", str(out)]
    if turns is not None:
        args += ["-t", str(turns)]
    subprocess.run(args, check=True)
    data = out.read_bytes()
    records, at = [], 0
    while at < len(data):
        size = struct.unpack_from("<I", data, at)[0]
        records.append(data[at : at + size])
        at += size
    return records


def updates(record):
    """(c1, c2) of every update of a record."""
    at, out = 6 + BATTLE + 1, []
    while at < len(record):
        m, n = (record[at] & 15) + 1, (record[at] >> 4) + 1
        out.append((record[at + 1], record[at + 2]))
        at += 11 + 4 * (m + n)
    return out


def engine_seed(record):
    # Recorded choices replayed as raw bytes, options cleared before each
    # update, with a full listing of player 1's moves as the probe.
    steps = b"".join(bytes([0x92, 0x01, c1, c2]) for c1, c2 in updates(record)[:64])
    return record[6 : 6 + BATTLE] + bytes(OPTIONS) + b"\x50" + steps


def main():
    write_battles, out = sys.argv[1], pathlib.Path(sys.argv[2])
    if out.exists():
        shutil.rmtree(out)
    dirs = {name: out / name for name in ("record", "replay", "battle_file", "engine", "trajectory")}
    for d in dirs.values():
        d.mkdir(parents=True)
    tmp = out / "battles.bin"
    short = battles(write_battles, tmp, 24, 1, turns=24)
    full = battles(write_battles, tmp, 6, 2)
    ended = [r for r in full if len(r) <= 16384]
    for i, r in enumerate(short + ended):
        (dirs["record"] / f"{i:03}").write_bytes(r)
        (dirs["replay"] / f"{i:03}").write_bytes(r)
        (dirs["engine"] / f"{i:03}").write_bytes(engine_seed(r))
    tiny = battles(write_battles, tmp, 12, 3, turns=3)
    for i in range(0, len(tiny), 3):
        (dirs["battle_file"] / f"{i:03}").write_bytes(b"".join(tiny[i : i + 3]))
    (dirs["battle_file"] / "empty").write_bytes(b"")
    tmp.unlink()

    tmp = out / "trajectories.bin"
    write_trajectories.write(tmp, 32, seed=4)
    data = tmp.read_bytes()
    for i in range(0, len(data), 128):
        (dirs["trajectory"] / f"{i // 128:03}").write_bytes(data[i : i + 128])
    tmp.unlink()


if __name__ == "__main__":
    main()
