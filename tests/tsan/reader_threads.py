"""Runs the trajectory reader with several workers, and both worker pools
through their error paths; meant to run under ThreadSanitizer against a
thread-sanitized build of the module (see scripts/test.sh). The workers'
error lines on standard error are captured and checked."""

import os
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "helpers"))
sys.path.insert(0, os.path.dirname(__file__))
import write_trajectories  # noqa: E402
from captured import expected_stderr  # noqa: E402
from records import Update, write_record  # noqa: E402

import zodizadive  # noqa: E402

with tempfile.TemporaryDirectory() as tmp:
    paths = []
    for i, teams in enumerate((40, 3, 1)):
        paths.append(os.path.join(tmp, f"teams{i}.bin"))
        write_trajectories.write(paths[-1], teams, seed=i)
    buf = zodizadive.BuildTrajectories(300)
    for threads in (2, 4, 8):
        buf.clear()
        assert zodizadive.read_build_trajectories(buf, paths, threads) == 300
        assert (buf.end[:, 0] >= 7).all()

    # Workers that fail together: every one reports and stops, whichever
    # error it meets first.
    odd = os.path.join(tmp, "odd.bin")
    with open(odd, "wb") as f:
        f.write(bytes(130))
    for bad, message in (
        ([os.path.join(tmp, "missing.bin")] + paths, "Failed to open file 0"),
        (paths + [odd], "File 3 size 130 is not a multiple of 128"),
        (paths + [tmp], "Failed to open file 3"),
    ):
        with expected_stderr(message):
            assert zodizadive.read_build_trajectories(buf, bad, 4) == 0
    buf.score.flags.writeable = False
    with expected_stderr("array is not writeable"):
        assert zodizadive.read_build_trajectories(buf, paths, 4) == 0

    # The sampler's workers meeting a deleted file, an offset past the end
    # and a read-only array, among good records.
    battles = []
    for i in range(3):
        battles.append(os.path.join(tmp, f"battles{i}.bin"))
        with open(battles[-1], "wb") as f:
            f.write(write_record(updates=[Update(iterations=t) for t in range(5)]) * 10)
    ix = zodizadive.SampleIndexer()
    for p in battles:
        ix.get(p)
    frames = zodizadive.EncodedBattleFrames(200)
    assert zodizadive.sample(frames, ix, 4, 10**6, 0) == 200
    os.remove(battles[0])
    with expected_stderr("unable to open file"):
        assert zodizadive.sample(frames, ix, 4, 10**6, 0) == 0
    ix.prune(battles[1:])
    ix.get(battles[1]).append((10**6, 5))
    with expected_stderr("bad offset read"):
        assert zodizadive.sample(frames, ix, 4, 10**6, 0) == 0
    ix.get(battles[1]).pop()
    frames.hp.flags.writeable = False
    with expected_stderr("array is not writeable"):
        assert zodizadive.sample(frames, ix, 4, 10**6, 0) == 0
print("readers under ThreadSanitizer: ok,", zodizadive.__file__)
