"""The committed tables are exactly what their generators write from data/,
and a generator's --check says which output is stale without touching it."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skip_asan("runs the table generators, pure Python over data/")

ROOT = pathlib.Path(__file__).resolve().parents[1]


def generators():
    found = []
    for folder, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in ("build", "tests")]
        found += [pathlib.Path(folder, f) for f in files if f.startswith("gen_") and f.endswith(".py")]
    return sorted(found)


def run(script, *args):
    return subprocess.run([sys.executable, str(script), *args], capture_output=True, text=True)


# What each generator writes; a new generator is listed here with its outputs.
OUTPUTS = {
    "gen_pools.py": ["engine/src/ou_pools.cpp", "engine/src/ou_pools.h", "cpp/format/learnset_ou.h"],
    "gen_tables.py": ["engine/src/data_tables.cpp"],
}


def test_every_generator_is_listed():
    # Also keeps the walk from passing the check below by finding nothing.
    found = {p.relative_to(ROOT).as_posix() for p in generators()}
    assert found == {f"engine/gen/{name}" for name in OUTPUTS}


def test_the_formatter_leaves_generated_tables_alone():
    # A reformatted table would fail its generator's --check.
    lines = (ROOT / ".clang-format-ignore").read_text().splitlines()
    ignored = {line.strip() for line in lines if line.strip() and not line.startswith("#")}
    assert {out for outs in OUTPUTS.values() for out in outs} <= ignored


@pytest.mark.parametrize("script", generators(), ids=lambda p: p.relative_to(ROOT).as_posix())
def test_committed_outputs_are_current(script):
    result = run(script, "--check")
    assert result.returncode == 0, result.stderr


@pytest.fixture
def tree(tmp_path):
    """A copy of the generators and their data, with nowhere yet written."""
    shutil.copytree(
        ROOT / "engine" / "gen", tmp_path / "engine" / "gen", ignore=shutil.ignore_patterns("__pycache__")
    )
    shutil.copytree(ROOT / "data" / "gen1", tmp_path / "data" / "gen1")
    for folder in ("engine/src", "cpp/format"):
        (tmp_path / folder).mkdir(parents=True)
    return tmp_path


@pytest.mark.parametrize("name", sorted(OUTPUTS))
def test_check_names_each_stale_output_and_writes_nothing(tree, name):
    script = tree / "engine" / "gen" / name
    outputs = OUTPUTS[name]
    assert run(script).returncode == 0
    for out in outputs:
        assert (tree / out).read_bytes() == (ROOT / out).read_bytes(), out
    assert run(script, "--check").returncode == 0

    edited, removed = tree / outputs[0], tree / outputs[-1]
    edited.write_bytes(edited.read_bytes() + b"\n")
    stale = edited.read_bytes()
    if removed != edited:
        removed.unlink()
    result = run(script, "--check")
    assert result.returncode == 1
    assert f"{outputs[0]}: differs" in result.stderr
    if removed != edited:
        assert f"{outputs[-1]}: missing" in result.stderr
        assert not removed.exists()
    assert edited.read_bytes() == stale
    assert f"run python3 engine/gen/{name}" in result.stderr

    assert run(script, "--force").returncode == 2


@pytest.mark.parametrize(
    "rows, message",
    [
        (["species,moves", "1,14 15", "1,16"], ":3: bad or repeated species 1"),
        (["species,moves", "152,14"], ":2: bad or repeated species 152"),
        (["species,moves", "1,15 14"], ":2: pool must be non-empty, ascending"),
        (["species,moves", "1,14 14"], ":2: pool must be non-empty, ascending"),
        (["species,moves", "1,14 165"], ":2: pool must be non-empty, ascending"),
        (["species,moves", "1,"], ":2: pool must be non-empty, ascending"),
        (["species,moves", "1"], ":2: expected a species number"),
        (["species;moves", "1,14"], "the first line must be 'species,moves'"),
    ],
)
def test_bad_pools_are_refused_by_line(tree, rows, message):
    (tree / "data" / "gen1" / "ou_move_pools.csv").write_text("\n".join(rows) + "\n")
    result = run(tree / "engine" / "gen" / "gen_pools.py")
    assert result.returncode != 0 and message in result.stderr
    assert not any((tree / out).exists() for out in OUTPUTS["gen_pools.py"])
