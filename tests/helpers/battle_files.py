"""Battle data files written by the project's battle writer tool."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys

import zodizadive


def writer() -> str:
    exe = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")
    return exe if os.path.exists(exe) else shutil.which("zodizadive-write-battles")


def write_battles(path, count, seed=0, *extra) -> str:
    subprocess.run([writer(), "-q", "-n", str(count), "-s", str(seed), "-o", str(path), *extra], check=True)
    return str(path)


def frames_of(path):
    """(record bytes, frame count, EncodedBattleFrames) for every record of a file."""
    return [
        (data, n, zodizadive.EncodedBattleFrames.from_bytes(data, n))
        for data, n in zodizadive.read_battle_data(str(path))
    ]


# The training targets both frame buffers hold, and every array of an
# encoded row, in the module's own order.
TARGET_ARRAYS = tuple(name for name, _, _ in zodizadive.target_arrays)
ROW_ARRAYS = TARGET_ARRAYS + tuple(name for name, _, _ in zodizadive.encoded_arrays)


def row_key(frames, i) -> bytes:
    """Every array's row i, as one byte string."""
    return b"".join(getattr(frames, name)[i].tobytes() for name in ROW_ARRAYS)
