"""The README pictures: the frame renderer and the throughput plot draw valid
SVG naming what the data holds; the PNG step runs only where rsvg-convert is."""
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

import zodizadive
from battle_files import write_battles

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
NS = "{http://www.w3.org/2000/svg}"
SEED, BATTLES = 3, 4


def run(script, *args, check=True):
    return subprocess.run([sys.executable, os.path.join(TOOLS, script), *map(str, args)],
                          capture_output=True, text=True, check=check)


def svg_texts(path):
    """The root element, every text, and the texts of each class."""
    root = ET.parse(path).getroot()
    assert root.tag == NS + "svg"
    texts = list(root.iter(NS + "text"))
    classes = {}
    for t in texts:
        classes.setdefault(t.get("class"), []).append(t.text)
    return root, [t.text for t in texts], classes


@pytest.fixture(scope="module")
def records(tmp_path_factory):
    """The data set the renderer writes for itself, written the same way."""
    path = write_battles(tmp_path_factory.mktemp("pictures") / "b.bin", BATTLES, SEED)
    return zodizadive.read_battle_data(path)


def expected_names(data, n, turn):
    """Species of every filled order position (player 1's, then player 2's),
    the set status labels, and both players' legal choice labels in order,
    read from the record independently of the renderer: species from the raw
    battle bytes, the rest from the encoded arrays through the label lists."""
    raw = zodizadive.BattleFrames.from_bytes(data, n)
    enc = zodizadive.EncodedBattleFrames.from_bytes(data, n)
    policy = zodizadive.policy_dim_labels
    labels = zodizadive.pokemon_dim_labels
    species, status, choices, counts = [], set(), [], []
    for p in range(2):
        side = raw.battle[turn, 184 * p:184 * (p + 1)]
        for j in range(6):
            slot = int(side[176 + j])
            if slot:
                species.append(policy[163 + int(side[24 * (slot - 1) + 21])])
            status |= {labels[k] for k in range(169, 183) if enc.pokemon[turn, p, j, k]}
        k = enc.k[turn, p, 0]
        choices += [policy[i] for i in enc.choice_indices[turn, p, :k]]
        counts.append(int(k))
    return species, status, choices, counts


def forced_switch(records):
    """(record, turn) of the first frame where one player must replace a
    fainted active Pokémon while the other passes."""
    for r, (data, n) in enumerate(records):
        raw = zodizadive.BattleFrames.from_bytes(data, n)
        for i in range(n):
            if any(raw.k[i, p, 0] == 1 and raw.choices[i, p, 0] == 0 for p in range(2)):
                return r, i
    pytest.skip("no forced switch in the data set")


@pytest.mark.parametrize("which", ["picked", "first turn", "forced switch"])
def test_frame_svg_names_the_frame(tmp_path, records, which):
    if which == "picked":
        pick = None
    elif which == "first turn":
        pick = (1, 0)
    else:
        pick = forced_switch(records)
    out = tmp_path / "frame.svg"
    extra = ["--record", pick[0], "--turn", pick[1]] if pick else []
    res = run("render_frame.py", "--seed", SEED, "--battles", BATTLES, "--out", out, *extra)
    # The renderer reports the record and turn it drew.
    record, turn = (int(w.strip(",")) for w in res.stdout.split("record ")[1].split(" turn "))
    if pick:
        assert (record, turn) == pick
    data, n = records[record]
    species, status, choices, counts = expected_names(data, n, turn)

    root, texts, classes = svg_texts(out)
    assert int(root.get("width")) >= 1200
    assert classes["species"] == species
    assert classes["choice"] == choices
    assert status <= set(texts)
    for k in counts:
        assert f"k = {k} · policy index, label" in texts
    if which == "forced switch":
        assert "pass" in texts
        assert "all-zero vector: the active Pokémon has fainted" in texts
    if not pick:
        # The picked turn is the point of the picture: a real choice on both sides.
        assert min(counts) >= 2


@pytest.mark.parametrize("args, message", [
    (["--record", "99", "--turn", "0"], "record 99 out of range"),
    (["--record", "0", "--turn", "100000"], "turn 100000 out of range"),
    (["--record", "0"], "--record and --turn go together"),
])
def test_frame_refuses_a_missing_frame(tmp_path, args, message):
    res = run("render_frame.py", "--seed", SEED, "--battles", BATTLES, "--out",
              tmp_path / "f.svg", *args, check=False)
    assert res.returncode != 0 and message in res.stderr
    assert not (tmp_path / "f.svg").exists()


def test_sampling_plot_svg(tmp_path):
    csv = tmp_path / "s.csv"
    csv.write_text("# machine: Test CPU, 4 logical cores, Linux\n# run: 10 records\n"
                   "threads,frames_per_s,speedup\n1,1000,1.000\n2,1900,1.900\n4,3500,3.500\n")
    run("plot_sampling.py", "--csv", csv, "--out", tmp_path / "s.svg")
    _, texts, _ = svg_texts(tmp_path / "s.svg")
    assert "measured on Test CPU, 4 logical cores, Linux" in texts
    assert "3.5" in texts


@pytest.mark.skipif(shutil.which("rsvg-convert") is None, reason="rsvg-convert not installed")
def test_frame_png(tmp_path):
    out = tmp_path / "frame.png"
    run("render_frame.py", "--seed", SEED, "--battles", BATTLES, "--out", out)
    head = out.read_bytes()[:24]
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", head[16:24])
    assert width >= 1200 and height > width / 2
