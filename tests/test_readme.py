"""What the README shows: its training loop runs as printed, and its table of
arrays gives each array's dtype and shape and each object's bytes per row."""

import math
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest
from battle_files import frames_of, row_key

import zodizadive

pytestmark = pytest.mark.skip_asan("the README's examples: trainers and loops over calls other tests drive")

README = (pathlib.Path(__file__).resolve().parents[1] / "README.md").read_text()


def section(title):
    return README.split(f"\n## {title}\n", 1)[1].split("\n## ", 1)[0]


def test_training_loop_runs_as_printed(tmp_path):
    code = re.search(r"```python\n(.*?)```", section("A training loop"), re.S).group(1)
    # A fresh interpreter in an empty directory, as a user pasting it would have.
    proc = subprocess.run(
        [sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=300
    )
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    assert (tmp_path / "battles.bin").stat().st_size > 0
    losses = [float(x) for x in re.findall(r"^steps \d+-\d+: mean cross-entropy (\S+)$", proc.stdout, re.M)]
    assert len(losses) == 5, proc.stdout
    assert all(0 < x < 1 for x in losses)
    # It learns something: the last twenty steps beat a coin toss.
    assert losses[-1] < math.log(2) - 0.01, losses


def test_jax_training_example_runs_as_printed(tmp_path):
    pytest.importorskip("jax")
    code = re.search(r"```python\n(.*?)```", section("Training in JAX"), re.S).group(1)
    proc = subprocess.run(
        [sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, timeout=300
    )
    assert proc.returncode == 0, proc.stderr
    lines = re.findall(r"^step \d+: held-out policy loss (\S+), value loss (\S+)$", proc.stdout, re.M)
    assert len(lines) == 5, proc.stdout
    policy, value = np.array(lines, float).T
    # Held-out losses that fall: it learns what generalises, not the batches.
    assert np.all(np.diff(policy) < 0) and policy[-1] < policy[0] - 0.05, policy
    assert value[-1] < value[0] - 0.01 and value[-1] < math.log(2), value


def array_table():
    """{class name: (bytes per row, {array: (dtype, shape)})} from the README."""
    table, current = {}, None
    for line in section("Arrays and memory").splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) != 4 or cells[2] in ("dtype", "---"):
            continue
        if cells[0]:
            m = re.fullmatch(r"`(\w+)\(n\)`, ([\d,]+) B/row", cells[0])
            current = table.setdefault(m.group(1), (int(m.group(2).replace(",", "")), {}))
        names = re.findall(r"`(\w+)`", cells[1])
        shapes = re.findall(r"\(n(?:, \d+)*,?\)", cells[3])
        if len(shapes) == 1:
            shapes *= len(names)
        assert len(shapes) == len(names), line
        for name, shape in zip(names, shapes):
            current[1][name] = (cells[2], shape)
    return table


# Every class whose instances hold arrays, with what it takes beside the rows.
@pytest.mark.parametrize(
    "cls, extra",
    [
        ("BattleFrames", ()),
        ("EncodedBattleFrames", ()),
        ("OutputBuffer", ()),
        ("BuildTrajectories", ()),
        ("BattleStepper", (1,)),
    ],
)
def test_array_table_matches_the_module(cls, extra):
    row_bytes, arrays = array_table()[cls]
    n = 3
    obj = getattr(zodizadive, cls)(n, *extra)
    live = {k: getattr(obj, k) for k in dir(obj) if isinstance(getattr(obj, k, None), np.ndarray)}
    assert set(arrays) == set(live)
    for name, (dtype, shape) in arrays.items():
        assert live[name].dtype == np.dtype(dtype), name
        assert live[name].shape == eval(shape, {"n": n}), name
    assert sum(a.nbytes for a in live.values()) == n * row_bytes


def test_training_loop_rows_equal_replayed_frames(tmp_path, monkeypatch):
    code = re.search(r"```python\n(.*?)```", section("A training loop"), re.S).group(1)
    monkeypatch.chdir(tmp_path)
    scope = {}
    exec(compile(code.replace("range(100)", "range(3)").replace('"500"', '"30"'), "README.md", "exec"), scope)
    # The loop refills one buffer without clearing it: each row is still a
    # frame exactly as from_bytes encodes it.
    real = {row_key(f, t) for _, n, f in frames_of(tmp_path / "battles.bin") for t in range(n)}
    batch = scope["batch"]
    assert all(row_key(batch, i) in real for i in range(batch.size))


def native_parameters(function):
    """The parameter names of a native function, from the signature line that
    heads its docstring ("name(a: int, *, b: int = 0) -> int"), keyword-only
    marker included, and which of them have defaults."""
    line = function.__doc__.splitlines()[0]
    inner = line[line.index("(") + 1 : line.rindex(") ->")]
    names, defaulted, depth, part = [], set(), 0, ""
    for ch in inner + ",":
        depth += ch in "[(" and 1 or ch in "])" and -1 or 0
        if ch == "," and depth == 0:
            name = part.split(":")[0].split("=")[0].strip()
            names.append(name)
            if "=" in part:
                defaulted.add(name)
            part = ""
        else:
            part += ch
    return names, defaulted


def surface_calls():
    """(name, [argument names]) of every call shown in the README's surface table."""
    calls = []
    for line in section("The Python surface at a glance").splitlines():
        if not line.startswith("| `"):
            continue
        first = line.strip("|").split("|")[0]
        for name, args in re.findall(r"`(\w+(?:\.\w+)?)\(([^`)]*)\)`", first):
            calls.append((name, [a.strip() for a in args.split(",") if a.strip()]))
    return calls


def test_surface_table_shows_the_module_signatures():
    # Functions and static methods; a class's constructor row shows its size only.
    calls = [(n, a) for n, a in surface_calls() if not n[0].isupper() or "." in n]
    assert {n for n, _ in calls} >= {"read_battle_data", "sample", "sample_seeded", "read_build_trajectories"}
    for name, shown in calls:
        function = zodizadive
        for part in name.split("."):
            function = getattr(function, part)
        names, defaulted = native_parameters(function)
        # The table may leave out trailing parameters that have defaults, and
        # nothing else: every name it shows is the real keyword, in order
        # (pybind11 calls a positional-only parameter argN: any name will do).
        assert len(names) >= len(shown), (name, shown, names)
        for real, table in zip(names, shown):
            assert real == table or re.fullmatch(r"arg\d+", real), (name, shown, names)
        left_out = [n for n in names[len(shown) :] if n != "*"]
        assert set(left_out) <= defaulted, (name, left_out)
