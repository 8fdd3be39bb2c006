"""Runs the sampler with several workers; meant to run under ThreadSanitizer
against a thread-sanitized build of the module (see scripts/test.sh)."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "helpers"))
from battle_files import write_battles  # noqa: E402

import zodizadive  # noqa: E402

with tempfile.TemporaryDirectory() as tmp:
    path = write_battles(os.path.join(tmp, "battles.bin"), 20, 11, "-t", "60")
    ix = zodizadive.SampleIndexer()
    ix.get(path)
    for threads in (2, 4):
        buf = zodizadive.EncodedBattleFrames(400)
        assert zodizadive.sample(buf, ix, threads, 10**6, 0) == 400
        assert (buf.k[:, :, 0] >= 1).all()
    # The seeded sampler with the interpreter lock released: from the main
    # thread (which polls for signals) and from another thread while Python
    # runs here.
    import threading

    one, two = zodizadive.EncodedBattleFrames(300), zodizadive.EncodedBattleFrames(300)
    args = dict(threads=4, max_battle_length=10**6, min_iterations=0, seed=3)
    other = threading.Thread(target=zodizadive.sample_seeded, args=(two, ix), kwargs=args)
    other.start()
    assert zodizadive.sample_seeded(one, ix, **args) == 300
    sum(range(10**5))
    other.join()
    assert one.pokemon.tobytes() == two.pokemon.tobytes()
    # Kept engine states: workers of two calls keeping and reading the same
    # records' states at once, the rows the same as without them.
    ix.keep_states(every=3, max_bytes=1 << 24)
    three, four = zodizadive.EncodedBattleFrames(300), zodizadive.EncodedBattleFrames(300)
    other = threading.Thread(target=zodizadive.sample_seeded, args=(four, ix), kwargs=args)
    other.start()
    assert zodizadive.sample_seeded(three, ix, **args) == 300
    other.join()
    assert zodizadive.sample(buf, ix, 4, 10**6, 0) == 400
    assert three.pokemon.tobytes() == four.pokemon.tobytes() == one.pokemon.tobytes()
print("sampler under ThreadSanitizer: ok,", zodizadive.__file__)
