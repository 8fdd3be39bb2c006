"""zodizadive-write-battles, checked by replaying what it writes through the
engine library (ctypes), and the builder's C entry points."""

import ctypes
import importlib.metadata
import os
import pathlib
import shutil
import signal
import struct
import subprocess
import sys
import time

import pytest
from engine_calls import library_path

import zodizadive

WRITER = pathlib.Path(sys.executable).parent / "zodizadive-write-battles"
LIBRARY = library_path()


class Member(ctypes.Structure):
    _fields_ = [
        ("species", ctypes.c_uint8),
        ("level", ctypes.c_uint8),
        ("moves", ctypes.c_uint8 * 4),
        ("dvs", ctypes.c_uint8 * 4),
        ("pp_ups", ctypes.c_uint8),
        ("stat_exp", ctypes.c_uint16 * 5),
    ]


class Team(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint8), ("members", ctypes.c_uint8 * (24 * 6))]


@pytest.fixture(scope="module")
def engine():
    lib = ctypes.CDLL(str(LIBRARY))
    u8, vp = ctypes.c_uint8, ctypes.c_void_p
    lib.pkmn_gen1_battle_update.restype = u8
    lib.pkmn_gen1_battle_update.argtypes = [vp, u8, u8, vp]
    lib.pkmn_gen1_battle_choices.restype = u8
    lib.pkmn_gen1_battle_choices.argtypes = [vp, u8, u8, vp, ctypes.c_size_t]
    lib.pkmn_gen1_battle_options_set.argtypes = [vp, vp, vp, vp]
    lib.pkmn_gen1_member_build.argtypes = [vp, vp]
    lib.pkmn_gen1_member_init.argtypes = [vp, u8, u8, vp]
    lib.pkmn_gen1_team_random_ou.argtypes = [vp, vp]
    lib.pkmn_gen1_battle_build.argtypes = [vp, vp, vp, ctypes.c_uint64]
    lib.pkmn_gen1_build_error.restype = ctypes.c_char_p
    return lib


def write(tmp_path, *args, name="out.bin"):
    path = tmp_path / name
    proc = subprocess.run([str(WRITER), "-o", str(path), *map(str, args)], capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr
    return path.read_bytes()


def records(data):
    o = 0
    while o < len(data):
        size, frames = struct.unpack_from("<IH", data, o)
        yield data[o : o + size], frames
        o += size
    assert o == len(data)


def updates(rec):
    o = 391
    while o < len(rec):
        counts, c1, c2, iterations, ev, nv = struct.unpack_from("<BBBIHH", rec, o)
        m, n = (counts & 15) + 1, (counts >> 4) + 1
        pol = struct.unpack_from(f"<{2 * (m + n)}H", rec, o + 11)
        yield dict(
            m=m,
            n=n,
            c1=c1,
            c2=c2,
            iterations=iterations,
            values=(ev, nv),
            policies=(pol[:m], pol[m : 2 * m], pol[2 * m : 2 * m + n], pol[2 * m + n :]),
        )
        o += 11 + 4 * (m + n)
    assert o == len(rec), "updates overrun the record size"


def choices(engine, battle, player, request):
    out = (ctypes.c_uint8 * 9)()
    k = engine.pkmn_gen1_battle_choices(battle, player, request, out, 9)
    return list(out[:k])


def replay(engine, rec, max_iterations, max_turns):
    """Replays a record as the module does and checks every update against
    the engine's lists; returns the number of updates."""
    battle = ctypes.create_string_buffer(rec[6:390], 384)
    options = ctypes.create_string_buffer(128)
    result, count = 0x50, 0
    for u in updates(rec):
        l1 = choices(engine, battle, 0, (result >> 4) & 3)
        l2 = choices(engine, battle, 1, result >> 6)
        assert (u["m"], u["n"]) == (len(l1), len(l2))
        assert u["c1"] in l1 and u["c2"] in l2
        assert all(sum(p) == 65535 for p in u["policies"])
        assert 0 <= u["iterations"] <= max_iterations
        engine.pkmn_gen1_battle_options_set(options, None, None, None)
        result = engine.pkmn_gen1_battle_update(battle, u["c1"], u["c2"], options)
        assert result != 0x0C
        count += 1
    assert rec[390] == result, "the final result is the last update's"
    if result & 15 == 0:
        assert count == max_turns, "unfinished only at the turn cap"
    else:
        assert result in (1, 2, 3)
    return count


@pytest.mark.parametrize("player", ["random", "greedy"])
def test_records_replay_exactly(tmp_path, engine, player):
    data = write(tmp_path, "-n", 25, "-s", 3, "--invented-iterations", 500, "-p", player)
    recs = list(records(data))
    assert len(recs) == 25
    for rec, frames in recs:
        assert replay(engine, rec, 500, 2000) == frames
    # Plausible statistics: iteration counts vary, including the extremes' region.
    its = [u["iterations"] for rec, _ in recs for u in updates(rec)]
    assert min(its) < 50 and max(its) > 450
    # The module's reader sees the same records.
    assert zodizadive.read_battle_data(str(tmp_path / "out.bin")) == recs


def test_greedy_player_changes_play(tmp_path):
    assert write(tmp_path, "-n", 5, "--p1", "greedy") != write(tmp_path, "-n", 5)


def test_chance_seed_keeps_the_teams_and_rerolls(tmp_path):
    """Each battle's parties are 6 x 24 bytes at the start of each 184-byte side."""

    def parties(data):
        return [(rec[6 : 6 + 144], rec[6 + 184 : 6 + 184 + 144]) for rec, _ in records(data)]

    plain = write(tmp_path, "-n", 20, "-s", 5, "-p", "greedy")
    rerolled = write(tmp_path, "-n", 20, "-s", 5, "-p", "greedy", "--chance-seed", 9)
    assert parties(rerolled) == parties(plain)
    assert write(tmp_path, "-n", 20, "-s", 5, "-p", "greedy", "--chance-seed", 0) == plain
    # Other rolls change how battles go: greedy against greedy is otherwise fixed.
    turns = zip(records(plain), records(rerolled))
    assert sum(a[1] != b[1] for a, b in turns) >= 10


def test_seeded_prefix_and_stdout(tmp_path):
    small = write(tmp_path, "-n", 4, "-s", 11)
    big = write(tmp_path, "-n", 9, "-s", 11)
    assert big.startswith(small) and len(big) > len(small)
    assert write(tmp_path, "-n", 4, "-s", 12) != small
    out = subprocess.run([str(WRITER), "-n", "4", "-s", "11", "-q"], capture_output=True)
    assert out.returncode == 0 and out.stdout == small and out.stderr == b""


@pytest.mark.parametrize("turns", [0, 1, 7])
def test_turn_cap_leaves_unfinished_results(tmp_path, engine, turns):
    for rec, frames in records(write(tmp_path, "-n", 10, "-t", turns)):
        assert frames <= turns
        assert replay(engine, rec, 1000, turns) == frames
    if turns == 0:
        assert all(len(r) == 391 and r[390] == 0x50 for r, _ in records(write(tmp_path, "-n", 3, "-t", 0)))


@pytest.mark.parametrize(
    "args",
    [
        ["-n"],
        ["-n", "x"],
        ["-n", "-1"],
        ["-t", "65536"],
        ["-p", "smart"],
        ["--bogus", "1"],
        ["--teams", "-2"],
        ["--trajectories", ""],
        ["-i", "5"],
        ["--iterations", "0"],
        ["--selector", "ucb"],
        ["--threads", "0"],
        ["--temperature", "-1"],
        ["--exploration", "2"],
        ["--leaf", "deep"],
        ["--play-policy", "best"],
        # Decimal only: no base prefixes, signs, spaces or hexadecimal floats.
        ["-n", "0x10"],
        ["-s", "+1"],
        ["--start", " 1"],
        ["-s", "09x"],
        ["--exploration", "0x0.8"],
        ["--temperature", "infinity"],
    ],
)
def test_bad_arguments(args):
    proc = subprocess.run([str(WRITER), *args], capture_output=True, text=True)
    assert proc.returncode == 2 and "usage:" in proc.stderr


@pytest.mark.parametrize(
    "args, message",
    [
        (["--bogus"], "--bogus: unknown option"),  # last, so no value follows it
        (["-n", "3", "--bogus"], "--bogus: unknown option"),
        (["--bogus", "1"], "--bogus: unknown option"),
        (["-n"], "-n: missing value"),
        (["-q", "--p2"], "--p2: missing value"),
        (
            ["--start", "18446744073709551615", "-n", "2"],
            "--start 18446744073709551615 with --count 2 goes past the last battle index, 18446744073709551615",
        ),
    ],
)
def test_bad_arguments_name_the_fault(args, message):
    proc = subprocess.run([str(WRITER), *args], capture_output=True, text=True)
    assert proc.returncode == 2
    assert proc.stderr.splitlines()[0] == f"zodizadive-write-battles: {message}"


def test_numbers_with_leading_zeros_are_decimal(tmp_path):
    for option in ["-n", "-s", "--start"]:
        assert write(tmp_path, "-n", 3, option, "010") == write(tmp_path, "-n", 3, option, "10"), option
    # The last battle index is writable; one past it was refused above.
    last = write(tmp_path, "-n", 1, "--start", 2**64 - 1)
    assert [frames for _, frames in records(last)] == [len(list(updates(last)))]


@pytest.mark.parametrize("flag", ["--version", "-V"])
def test_version(flag):
    proc = subprocess.run([str(WRITER), flag], capture_output=True, text=True)
    assert proc.returncode == 0 and proc.stderr == ""
    assert proc.stdout == f"zodizadive-write-battles {importlib.metadata.version('zodizadive')}\n"


def test_unwritable_output(tmp_path):
    proc = subprocess.run(
        [str(WRITER), "-o", str(tmp_path / "missing" / "x.bin")], capture_output=True, text=True
    )
    assert proc.returncode == 1 and "x.bin" in proc.stderr


def test_builder_from_ctypes(engine):
    member, mon = Member(), (ctypes.c_uint8 * 24)()
    engine.pkmn_gen1_member_init(ctypes.byref(member), 128, 100, (ctypes.c_uint8 * 4)(34, 63, 89, 0))
    assert engine.pkmn_gen1_member_build(ctypes.byref(member), mon) == 0
    assert struct.unpack_from("<5H", bytes(mon)) == (353, 298, 288, 318, 238)  # Tauros
    member.level = 0
    assert engine.pkmn_gen1_member_build(ctypes.byref(member), mon) == 2
    assert engine.pkmn_gen1_build_error(2) == b"level outside 1..100"

    seed, teams = ctypes.c_uint64(5), (Team(), Team())
    for t in teams:
        assert engine.pkmn_gen1_team_random_ou(ctypes.byref(seed), ctypes.byref(t)) == 0
    battle, options = ctypes.create_string_buffer(384), ctypes.create_string_buffer(128)
    assert engine.pkmn_gen1_battle_build(battle, ctypes.byref(teams[0]), ctypes.byref(teams[1]), 42) == 0
    assert struct.unpack_from("<Q", battle.raw, 376)[0] == 42
    assert engine.pkmn_gen1_battle_update(battle, 0, 0, options) == 0x50


def test_trajectories_seeded_prefix_and_progress(tmp_path):
    def teams(n, seed, *extra):
        path = tmp_path / f"t{n}_{seed}.bin"
        proc = subprocess.run(
            [str(WRITER), "-n", "0", "-s", str(seed), "--teams", str(n), "--trajectories", str(path), *extra],
            capture_output=True,
            text=True,
        )
        assert proc.returncode == 0, proc.stderr
        return path.read_bytes(), proc

    small, _ = teams(5, 3)
    big, proc = teams(40, 3, "--progress")
    assert len(small) == 5 * 128 and big.startswith(small) and teams(5, 4)[0] != small
    assert proc.stdout == "" and "40/40" in proc.stderr and "40 trajectories" in proc.stderr
    assert {big[i] for i in range(0, len(big), 128)} == {0}  # kind NoTeam


def test_battles_and_trajectories_in_one_run(tmp_path):
    out = write(tmp_path, "-n", 3, "-s", 2, "--teams", 7, "--trajectories", tmp_path / "t.bin")
    assert out == write(tmp_path, "-n", 3, "-s", 2, name="alone.bin")
    assert (tmp_path / "t.bin").stat().st_size == 7 * 128


# ------------------------------------------------- failures and interrupts

OUTPUTS = {  # the options that write a lot to `path`
    "battles": lambda path: ["-n", "1000000000", "-o", path],
    "trajectories": lambda path: ["-n", "0", "--teams", "1000000000", "--trajectories", path],
}


def assert_whole_prefix(tmp_path, kind, path):
    """The file holds whole records only, the first ones a full run writes."""
    data = pathlib.Path(path).read_bytes()
    assert data
    if kind == "battles":
        kept = zodizadive.read_battle_data(str(path))
        for record, frames in kept:
            zodizadive.BattleFrames.from_bytes(record, frames)
        args = ["-n", len(kept), "-o", tmp_path / "whole.bin"]
    else:
        assert len(data) % 128 == 0
        buf = zodizadive.BuildTrajectories(4)
        assert zodizadive.read_build_trajectories(buf, [str(path)], 1) == 4
        args = ["-n", 0, "--teams", len(data) // 128, "--trajectories", tmp_path / "whole.bin"]
    subprocess.run([str(WRITER), "-q", *map(str, args)], check=True)
    assert (tmp_path / "whole.bin").read_bytes() == data


@pytest.mark.parametrize("kind", OUTPUTS)
def test_full_disk_leaves_whole_records(tmp_path, kind):
    if os.geteuid() != 0 or not shutil.which("unshare"):
        pytest.skip("mounting a small file system needs root and unshare")
    disk, kept = tmp_path / "disk", tmp_path / "kept.bin"
    disk.mkdir()
    # The mount lives in a mount namespace of its own and goes with it; the
    # file is copied out before.
    script = (
        'mount -t tmpfs -o size=256k tmpfs "$1" || exit 99; shift; "$@"; s=$?; '
        'cp "$0/out.bin" "$0.bin"; exit $s'
    )
    proc = subprocess.run(
        [
            "unshare",
            "--mount",
            "--propagation",
            "private",
            "sh",
            "-c",
            script,
            str(disk),
            str(disk),
            str(WRITER),
            "-q",
            *OUTPUTS[kind](str(disk / "out.bin")),
        ],
        capture_output=True,
        text=True,
    )
    if proc.returncode == 99:
        pytest.skip("cannot mount a tmpfs here: " + proc.stderr)
    assert proc.returncode == 1
    assert "write failed: No space left on device" in proc.stderr
    assert "out.bin holds " in proc.stderr and f"whole {kind}" in proc.stderr
    (tmp_path / "disk.bin").rename(kept)
    assert_whole_prefix(tmp_path, kind, kept)


@pytest.mark.parametrize("kind", OUTPUTS)
def test_interrupt_leaves_whole_records(tmp_path, kind):
    path = tmp_path / "out.bin"
    child = subprocess.Popen(
        [str(WRITER), "-q", *OUTPUTS[kind](str(path))], stderr=subprocess.PIPE, text=True
    )
    try:
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        err = child.communicate(timeout=30)[1]
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 128 + signal.SIGINT, err
    assert f"interrupted (Interrupt); {path} holds " in err
    assert_whole_prefix(tmp_path, kind, path)


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM])
def test_a_stop_signal_ends_a_long_search_at_once(tmp_path, sig):
    # One turn of a search of two million iterations takes minutes; the
    # battle in progress is dropped, the whole records before it kept.
    path = tmp_path / "out.bin"
    args = ["-q", "-p", "search", "--iterations", "2000000", "-n", "3", "-o", str(path)]
    child = subprocess.Popen([str(WRITER), *args], stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(1.0)
        child.send_signal(sig)
        sent = time.monotonic()
        err = child.communicate(timeout=60)[1]
        elapsed = time.monotonic() - sent
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 128 + sig, err
    assert elapsed < 3.0
    assert f"{path} holds 0 whole battles" in err
    assert path.read_bytes() == b""


def test_out_of_memory_is_reported_and_keeps_whole_records(tmp_path):
    import resource

    # Each search thread's tree of 16,777,216 iterations needs about 3 GB.
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

    path = tmp_path / "out.bin"
    args = ["-q", "-p", "search", "--iterations", "16777216", "--threads", "2", "-n", "3", "-o", str(path)]
    # The writer itself is not sanitized: no sanitizer runtime (which reserves
    # far more address space than the limit) is preloaded into it.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    proc = subprocess.run(
        [str(WRITER), *args], capture_output=True, text=True, preexec_fn=limit, env=env, timeout=60
    )
    assert proc.returncode == 1, proc.stderr
    assert "out of memory for the search's tree" in proc.stderr
    assert f"{path} holds 0 whole battles" in proc.stderr
    assert path.read_bytes() == b""


def spellings(tmp_path):
    """Ways to name one file twice, (battle output, trajectory output), from tmp_path."""
    (tmp_path / "old.bin").write_bytes(b"keep me")
    os.link("old.bin", "hard.bin")
    os.symlink("old.bin", "soft.bin")
    return {
        "same path": ("old.bin", "old.bin"),
        "./ spelling": ("old.bin", "./old.bin"),
        "hard link": ("old.bin", "hard.bin"),
        "symbolic link": ("soft.bin", "old.bin"),
        "new file, two spellings": ("new.bin", "./new.bin"),
    }


@pytest.mark.parametrize(
    "case",
    ["same path", "./ spelling", "hard link", "symbolic link", "new file, two spellings", "standard output"],
)
def test_one_file_for_both_outputs_is_refused(tmp_path, monkeypatch, case):
    monkeypatch.chdir(tmp_path)
    names = spellings(tmp_path)
    if case == "standard output":
        with open("old.bin", "r+b") as out:
            proc = subprocess.run(
                [str(WRITER), "-n", "2", "--trajectories", "old.bin"],
                stdout=out,
                stderr=subprocess.PIPE,
                text=True,
            )
    else:
        battles, teams = names[case]
        proc = subprocess.run(
            [str(WRITER), "-n", "2", "-o", battles, "--trajectories", teams], capture_output=True, text=True
        )
    assert proc.returncode == 2
    assert "names the battle output file" in proc.stderr
    assert (tmp_path / "old.bin").read_bytes() == b"keep me"
    assert not (tmp_path / "new.bin").exists()
