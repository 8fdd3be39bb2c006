"""The Python tools' --help: the whole first paragraph of each tool's own
docstring, never a line cut mid-sentence, and a word on every option."""

import pathlib
import re
import subprocess
import sys

import pytest

pytestmark = pytest.mark.skip_asan("reads the Python tools' --help text")

TOOLS = pathlib.Path(__file__).resolve().parents[1] / "tools"


# Every tool with a command line, so that a new one is held to the same rule.
TOOLS_WITH_OPTIONS = sorted(p.name for p in TOOLS.glob("*.py") if "ArgumentParser(" in p.read_text())


@pytest.mark.parametrize("tool", TOOLS_WITH_OPTIONS)
def test_help_is_whole(tool):
    proc = subprocess.run(
        [sys.executable, str(TOOLS / tool), "--help"], capture_output=True, text=True, timeout=60
    )
    assert proc.returncode == 0 and proc.stderr == ""
    description = proc.stdout.split("\n\n")[1]
    first_paragraph = (TOOLS / tool).read_text().split('"""')[1].split("\n\n")[0]
    assert " ".join(description.split()) == " ".join(first_paragraph.split())
    assert description.rstrip().endswith(".")
    # Every option carries help text, on its own line or (a long one) the next.
    lines = proc.stdout.split("options:")[1].splitlines() + [""]
    for line, after in zip(lines, lines[1:]):
        if re.match(r"\s+--?\w", line):
            beside = re.match(r"\s+\S.*\S\s{2,}\S", line)
            below = re.match(r"\s{8,}\S", after) and not re.match(r"\s+--?\w", after)
            assert beside or below, f"no help for: {line.strip()}"
