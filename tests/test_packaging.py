"""What the installed distribution carries: the README as its long
description, a version the changelog starts with, and the engine's shared
library in a directory of its own rather than loose in site-packages."""

import importlib.metadata
import pathlib
import re
import tomllib

import pytest

pytestmark = pytest.mark.skip_asan("checks the installed distribution, which this run does not use")

ROOT = pathlib.Path(__file__).resolve().parents[1]


def test_metadata_carries_the_readme_and_the_version():
    meta = importlib.metadata.metadata("zodizadive")
    assert meta["Description-Content-Type"] == "text/markdown"
    assert meta.get_payload().strip() == (ROOT / "README.md").read_text().strip(), (
        "the installed description is not README.md as it stands: reinstall (bash scripts/setup.sh)"
    )
    version = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["version"]
    assert meta["Version"] == version
    # Changes not yet released gather under "## Unreleased" above the releases.
    releases = [
        r for r in re.findall(r"^## (\S+)", (ROOT / "CHANGELOG.md").read_text(), re.M) if r != "Unreleased"
    ]
    assert releases[0] == version


def test_engine_library_has_a_directory_of_its_own():
    files = {str(f) for f in importlib.metadata.files("zodizadive")}
    assert "zodizadive.libs/libgen1engine.so" in files
    # The only shared object loose at the top is the module itself.
    loose = {f for f in files if "/" not in f and ".so" in f}
    assert loose and all(f.startswith("zodizadive.") for f in loose), loose
