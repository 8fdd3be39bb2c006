"""The README's training loop runs as printed, on a small data set."""
import os
import pathlib
import re

import numpy as np

from battle_files import frames_of, row_key, write_battles

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def test_training_loop_example(tmp_path, monkeypatch):
    code = re.search(r"```python\n(.*?)```", README.read_text(), re.S).group(1)
    monkeypatch.chdir(tmp_path)
    write_battles(tmp_path / "battles.bin", 30, 3)
    scope = {}
    exec(compile(code.replace("range(100)", "range(3)"), "README.md", "exec"), scope)
    assert scope["n"] == 4096
    assert np.isfinite(scope["w1"]).all() and np.abs(scope["w2"]).sum() > 0
    # The loop refills one buffer without clearing it: each row is still a
    # frame exactly as from_bytes encodes it.
    real = {row_key(f, t) for _, n, f in frames_of(tmp_path / "battles.bin") for t in range(n)}
    batch = scope["batch"]
    assert all(row_key(batch, i) in real for i in range(batch.size))
