"""The README pictures: the frame renderer and the throughput plot draw valid
SVG naming what the data holds; the PNG step runs only where rsvg-convert is."""

import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from battle_files import write_battles

import zodizadive

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, TOOLS)
import render_frame  # noqa: E402

from gen1_training import svgdraw  # noqa: E402

pytestmark = pytest.mark.skip_asan("the README pictures: plotting over data the reader tests cover")

NS = "{http://www.w3.org/2000/svg}"
SEED, BATTLES = 3, 4


def run(script, *args, check=True):
    return subprocess.run(
        [sys.executable, os.path.join(TOOLS, script), *map(str, args)],
        capture_output=True,
        text=True,
        check=check,
    )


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


def text_boxes(root):
    """(left, top, right, bottom, text) of every text, from its font size and
    the drawing's own width estimate, with room for ascenders and descenders."""
    boxes = []
    for t in root.iter(NS + "text"):
        size, x, y = float(t.get("font-size")), float(t.get("x")), float(t.get("y"))
        w = svgdraw.text_width(t.text or "", size, t.get("font-weight") == "bold")
        left = {"middle": x - w / 2, "end": x - w}.get(t.get("text-anchor"), x)
        boxes.append((left, y - 0.78 * size, left + w, y + 0.22 * size, t.text))
    return boxes


def line_segments(root):
    for line in root.iter(NS + "line"):
        yield (float(line.get("x1")), float(line.get("y1"))), (float(line.get("x2")), float(line.get("y2")))
    for line in root.iter(NS + "polyline"):
        points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
        yield from zip(points, points[1:])


def collisions(root):
    """Pairs of texts whose boxes overlap, and lines that run through a text."""
    boxes = text_boxes(root)
    found = [
        (a[4], b[4])
        for i, a in enumerate(boxes)
        for b in boxes[i + 1 :]
        if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
    ]
    for (x1, y1), (x2, y2) in line_segments(root):
        for left, top, right, bottom, text in boxes:
            if min(x1, x2) < right and max(x1, x2) > left and min(y1, y2) < bottom and max(y1, y2) > top:
                found.append(("line", text))
    return found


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
        side = raw.battle[turn, 184 * p : 184 * (p + 1)]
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
    # Every label readable: no two texts overlap, no line runs through one,
    # and every group of both vectors is named under its strip.
    assert collisions(root) == []
    assert len(classes["group"]) == len(render_frame.P_GROUPS) + len(render_frame.A_GROUPS)
    assert not any(t and re.fullmatch(r".*\[\d+\].*", t) for t in texts)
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


def test_record_alone_picks_its_turn(tmp_path):
    res = run(
        "render_frame.py", "--seed", SEED, "--battles", BATTLES, "--out", tmp_path / "f.svg", "--record", 2
    )
    same = write_battles(tmp_path / "same.bin", BATTLES, SEED)
    assert res.stdout.endswith(f"record 2, turn {render_frame.pick(same, 2)[1]}\n")


@pytest.mark.parametrize(
    "args, out, message",
    [
        (["--record", "99", "--turn", "0"], "f.svg", "record 99 out of range"),
        (["--record", "99"], "f.svg", "record 99 out of range"),
        (["--record", "0", "--turn", "100000"], "f.svg", "turn 100000 out of range"),
        (["--turn", "3"], "f.svg", "--turn needs --record"),
        # The PNG step writes PNG bytes: any other name would lie about them.
        ([], "f.jpg", "--out f.jpg: the picture is written as .png or .svg"),
    ],
)
def test_frame_refuses(tmp_path, args, out, message):
    res = run(
        "render_frame.py", "--seed", SEED, "--battles", BATTLES, "--out", tmp_path / out, *args, check=False
    )
    assert res.returncode == 2 if message.startswith("--") else res.returncode != 0
    assert message.replace("f.jpg", str(tmp_path / "f.jpg")) in res.stderr
    assert list(tmp_path.iterdir()) == []
    with pytest.raises(SystemExit, match="written as .png or .svg"):
        svgdraw.save("<svg/>", str(tmp_path / "plot.jpeg"))


def test_boost_stages_and_the_unnamed_counter(records):
    """The boost bars give stages on a stated scale, and the counter whose
    label is empty is drawn under the name of what it holds."""
    data, n = records[0]
    frame = render_frame.Frame(
        0,
        n // 2,
        n,
        zodizadive.EncodedBattleFrames.from_bytes(data, n),
        zodizadive.BattleFrames.from_bytes(data, n),
    )
    active = frame.enc.active[frame.turn, 0, 0]
    assert active.any(), "player 1's active Pokémon must stand in the chosen row"
    boosts = render_frame.A_BOOSTS
    # atk +2 (x2), def -6 (x0.25), spe and spc neutral, acc -1 (x0.66), eva +6 (x4).
    active[boosts : boosts + 6] = np.array([2 / 4, 0.25 / 4, 1 / 4, 1 / 4, 0.66 / 3, 4 / 3], np.float32)
    counter = zodizadive.active_dim_labels.index("", boosts)
    active[counter] = 3 * 0.0625
    root = ET.fromstring(render_frame.render(frame, SEED))
    texts = [t.text for t in root.iter(NS + "text")]
    stages = [t.text for t in root.iter(NS + "text") if t.get("class") == "stage"]
    assert stages[:6] == ["+2", "\u22126", "0", "0", "\u22121", "+6"]
    assert any(t and t.startswith("bars: stage \u22126 to +6") for t in texts)
    assert "toxic counter 3 (.19)" in texts
    assert collisions(root) == []


def test_sampling_plot_svg(tmp_path):
    csv = tmp_path / "s.csv"
    csv.write_text(
        "# machine: Test CPU, 4 logical cores, Linux\n# run: 10 records\n"
        "threads,frames_per_s,speedup\n1,1000,1.000\n2,1900,1.900\n4,3500,3.500\n"
    )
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
