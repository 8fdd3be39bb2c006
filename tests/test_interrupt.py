"""Ctrl-C during a long sample or read_build_trajectories call: the workers
stop and KeyboardInterrupt is raised promptly, not when the call would end."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

HERE = os.path.dirname(__file__)

# Each script prepares a call that runs far longer than the test waits, then
# prints "calling" and makes it. A sampler call whose filter no record passes
# redraws until its attempt bound (64 per indexed record, here 64 million);
# a trajectory buffer of 30,000 rows takes seconds to fill.
CALLS = {
    "sample": """
        from records import Update, write_record
        path = os.path.join(tmp, "one.bin")
        with open(path, "wb") as f:
            f.write(write_record(updates=[Update()]))
        ix = z.SampleIndexer()
        entry = ix.get(path)
        entry.extend(entry * 1_000_000)
        call = lambda: z.sample(z.EncodedBattleFrames(4), ix, 2, 0, 0)
    """,
    "read_build_trajectories": """
        from build_records import pack, write_file
        path = os.path.join(tmp, "teams.bin")
        write_file(path, [pack([(0, 1), (1, 1)])])
        buf = z.BuildTrajectories(30_000)
        call = lambda: z.read_build_trajectories(buf, [path], 1)
    """,
}


@pytest.mark.parametrize("name, delay", [("sample", 2.0), ("read_build_trajectories", 0.5)])
def test_interrupt_stops_a_long_call(tmp_path, name, delay):
    script = textwrap.dedent("""
        import os, signal, sys
        sys.path.insert(0, {here!r})
        import zodizadive as z
        signal.signal(signal.SIGINT, signal.default_int_handler)
        tmp = {tmp!r}
    """).format(here=HERE, tmp=str(tmp_path)) + textwrap.dedent(CALLS[name]) + textwrap.dedent("""
        print("calling", flush=True)
        try:
            print("returned", call(), flush=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "calling\n", child.stderr.read()
        time.sleep(delay)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=60)
        elapsed = time.monotonic() - sent
    finally:
        child.kill()
        child.wait()
    assert out == "KeyboardInterrupt\n", (out, err)
    assert elapsed < 1.0
    assert err == ""
