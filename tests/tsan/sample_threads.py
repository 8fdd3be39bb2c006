"""Runs the sampler with several workers; meant to run under ThreadSanitizer
against a thread-sanitized build of the module (see scripts/test.sh)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "helpers"))
import zodizadive  # noqa: E402
from battle_files import write_battles  # noqa: E402

with tempfile.TemporaryDirectory() as tmp:
    path = write_battles(os.path.join(tmp, "battles.bin"), 20, 11, "-t", "60")
    ix = zodizadive.SampleIndexer()
    ix.get(path)
    for threads in (2, 4):
        buf = zodizadive.EncodedBattleFrames(400)
        assert zodizadive.sample(buf, ix, threads, 10**6, 0) == 400
        assert (buf.k[:, :, 0] >= 1).all()
print("sampler under ThreadSanitizer: ok,", zodizadive.__file__)
