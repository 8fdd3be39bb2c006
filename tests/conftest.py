import os
import sys

import pytest

# Test helpers (record writers, decoders, the engine's C calls) live in
# helpers/; tests import them by their bare names.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "helpers"))


def pytest_configure(config):
    config.addinivalue_line(
        "markers",
        "skip_asan(reason): left out of the run against the sanitized module; the reason says why"
        " the sanitizers would find nothing there",
    )


def pytest_collection_modifyitems(config, items):
    # A bare mark would drop a test from the sanitized run without a word.
    for item in items:
        for mark in item.iter_markers("skip_asan"):
            if not (mark.args and isinstance(mark.args[0], str) and mark.args[0].strip()):
                raise pytest.UsageError(f"{item.nodeid}: skip_asan needs a reason")
