"""Ctrl-C during a long sample or read_build_trajectories call: the workers
stop and KeyboardInterrupt is raised promptly, not when the call would end.
The handler runs only once the workers are stopped; one that returns lets the
call finish its job."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

HERE = os.path.join(os.path.dirname(__file__), "helpers")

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
    # A call with an end: every row replays 65,534 updates to reach the one
    # turn with enough iterations (some milliseconds a row).
    "long sample": """
        from records import Update, write_record
        path = os.path.join(tmp, "long.bin")
        with open(path, "wb") as f:
            f.write(write_record(updates=[Update()] * 65534 + [Update(iterations=5)]))
        ix = z.SampleIndexer()
        ix.get(path)
        buf = z.EncodedBattleFrames(600)
        call = lambda: z.sample(buf, ix, 1, 65535, 5)
    """,
}
# A step of 8,192 battles against the search opponent on one thread takes
# seconds; afterwards the stepper says the battles are partly stepped.
CALLS["step"] = """
    import numpy
    stepper = z.BattleStepper(8192, threads=1, opponent="search")
    stepper.reset(seed=1)
    actions = numpy.zeros(8192, numpy.int64)
    def call():
        try:
            stepper.step(actions)
        finally:
            try:
                stepper.step(actions)
            except RuntimeError as e:
                print(e, flush=True)
"""
CALLS["short step"] = """
    import numpy
    stepper = z.BattleStepper(512, threads=2, opponent="search")
    stepper.reset(seed=1)
    call = lambda: stepper.step(numpy.zeros(512, numpy.int64))
"""
# The same, saying also how many rows were left unwritten (a written row has
# at least one legal choice).
CALLS["long sample, every row"] = (
    CALLS["long sample"]
    + """
        sample = call
        call = lambda: (sample(), int((buf.k[:, 0, 0] == 0).sum()))
"""
)


def interrupted(tmp_path, call, delay, handler="signal.default_int_handler"):
    """(stdout, stderr, seconds from SIGINT to exit) of a child making `call`."""
    script = (
        textwrap.dedent("""
        import os, signal, sys
        sys.path.insert(0, {here!r})
        import zodizadive as z
        tmp = {tmp!r}
    """).format(here=HERE, tmp=str(tmp_path))
        + textwrap.dedent(CALLS[call])
        + textwrap.dedent(f"""
        signal.signal(signal.SIGINT, {handler})
        print("calling", flush=True)
        try:
            print("returned", call(), flush=True)
        except KeyboardInterrupt:
            print("KeyboardInterrupt", flush=True)
    """)
    )
    child = subprocess.Popen(
        [sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "calling\n", child.stderr.read()
        time.sleep(delay)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=60)
        return out, err, time.monotonic() - sent
    finally:
        child.kill()
        child.wait()


@pytest.mark.parametrize("call, delay", [("sample", 2.0), ("read_build_trajectories", 0.5)])
def test_interrupt_stops_a_long_call(tmp_path, call, delay):
    out, err, elapsed = interrupted(tmp_path, call, delay)
    assert out == "KeyboardInterrupt\n", (out, err)
    assert elapsed < 1.0
    assert err == ""


def test_interrupt_stops_a_step_and_leaves_the_stepper_to_reset(tmp_path):
    out, err, elapsed = interrupted(tmp_path, "step", 0.5)
    assert out == (
        "step: the last call was interrupted, leaving the battles partly stepped; call reset() first\n"
        "KeyboardInterrupt\n"
    ), (out, err)
    assert elapsed < 1.0
    assert err == ""


def test_handler_that_returns_lets_a_step_finish(tmp_path):
    out, err, _ = interrupted(tmp_path, "short step", 0.05, "lambda *_: print('handled', flush=True)")
    assert (out, err) == ("handled\nreturned None\n", "")


def test_handler_that_returns_lets_the_call_finish(tmp_path):
    # Every row is written, those the stopped workers had claimed included.
    out, err, _ = interrupted(
        tmp_path, "long sample, every row", 0.2, "lambda *_: print('handled', flush=True)"
    )
    assert (out, err) == ("handled\nreturned (600, 0)\n", "")


def test_handler_that_changes_the_buffer_is_seen_by_the_workers(tmp_path):
    # Run while no worker writes, and the arrays are captured again after it.
    out, err, _ = interrupted(
        tmp_path, "long sample", 0.2, "lambda *_: buf.pokemon.resize((1,), refcheck=False)"
    )
    assert out == "returned 0\n" and err == "array has been resized\n", (out, err)
