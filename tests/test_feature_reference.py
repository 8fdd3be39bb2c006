"""docs/features.md is what its generator writes from the module's label
lists, and names every column of both feature arrays once."""

import pathlib
import subprocess
import sys

import pytest

import zodizadive as z

pytestmark = pytest.mark.skip_asan("compares a generated document with the module's label lists")

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_reference_is_current_and_covers_every_column():
    tool = ROOT / "tools" / "feature_reference.py"
    done = subprocess.run([sys.executable, str(tool), "--check"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    text = (ROOT / "docs" / "features.md").read_text()
    pokemon, active = text.split("## `active`")
    for section, labels in (
        (pokemon.split("## `pokemon`")[1], z.pokemon_dim_labels),
        (active, z.active_dim_labels),
    ):
        rows = [line for line in section.splitlines() if line.startswith("| ") and line[2].isdigit()]
        assert [int(r.split("|")[1]) for r in rows] == list(range(len(labels)))
