"""The Python tools' --help: the whole first paragraph of each tool's own
docstring, never a line cut mid-sentence, and a word on every option."""
import pathlib
import re
import subprocess
import sys

import pytest

TOOLS = pathlib.Path(__file__).resolve().parents[1] / "tools"


@pytest.mark.parametrize("tool", ["demo.py", "render_frame.py", "write_trajectories.py",
                                  "plot_sampling.py"])
def test_help_is_whole(tool):
    proc = subprocess.run([sys.executable, str(TOOLS / tool), "--help"], capture_output=True,
                          text=True, timeout=60)
    assert proc.returncode == 0 and proc.stderr == ""
    description = proc.stdout.split("\n\n")[1]
    first_paragraph = (TOOLS / tool).read_text().split('"""')[1].split("\n\n")[0]
    assert " ".join(description.split()) == " ".join(first_paragraph.split())
    assert description.rstrip().endswith(".")
    # Every option line carries its own help text.
    for line in proc.stdout.split("options:")[1].splitlines():
        if re.match(r"\s+--?\w", line) and not re.match(r"\s+-h, --help", line):
            assert re.match(r"\s+\S.*\S\s{2,}\S", line), f"no help for: {line.strip()}"
