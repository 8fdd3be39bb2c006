"""Runs the trajectory reader with several workers, through its error paths
as well; meant to run under ThreadSanitizer against a thread-sanitized build
of the module (see scripts/test.sh)."""
import os
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import write_trajectories  # noqa: E402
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
    for bad in ([os.path.join(tmp, "missing.bin")] + paths,
                paths + [odd],
                paths + [tmp]):
        assert zodizadive.read_build_trajectories(buf, bad, 4) == 0
    buf.score.flags.writeable = False
    assert zodizadive.read_build_trajectories(buf, paths, 4) == 0
print("trajectory reader under ThreadSanitizer: ok,", zodizadive.__file__)
