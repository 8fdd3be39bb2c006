"""The replay page in a real browser: headless Chromium steps to the last turn
through the page's own controls, and the DOM it leaves shows that turn's HP,
choices and events (in the engine's order) as the replay has them. Skipped only where no Chromium can be
had (the full test command installs Debian's)."""

import os
import shutil
import subprocess
from html.parser import HTMLParser

import pytest
from battle_files import write_battles
from loopback import loopback_namespace

import zodizadive
from gen1_training.view import replay, replay_page

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
pytestmark = [
    pytest.mark.skipif(CHROMIUM is None, reason="no chromium on PATH"),
    pytest.mark.skip_asan("a browser, run without the sanitizer's runtime"),
]


class Dom(HTMLParser):
    """The attributes of the elements the test reads."""

    def __init__(self):
        super().__init__()
        self.mons, self.played, self.walked, self.where = [], [], None, None
        self.events, self.in_events, self.untraced_hidden = [], False, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if "mon" in classes:
            self.mons.append((int(a["data-side"]), int(a["data-index"]), int(a["data-hp"])))
        if "choice" in classes and "played" in classes:
            self.played.append((int(a["data-side"]), a["data-label"]))
        if tag == "body" and "data-walked" in a:
            self.walked = int(a["data-walked"])
        if a.get("id") == "where":
            self.where = int(a["data-pos"])
        if a.get("id") == "untraced":
            self.untraced_hidden = "hidden" in a
        if a.get("id") == "events":
            self.in_events = True
        if tag == "li" and self.in_events:
            self.events.append("")

    def handle_endtag(self, tag):
        if tag == "ul":
            self.in_events = False

    def handle_data(self, data):
        if self.in_events and self.events:
            self.events[-1] += data


def test_walking_to_the_last_turn_shows_its_state(tmp_path):
    path = write_battles(tmp_path / "b.data", 2, 5)
    data, n = zodizadive.read_battle_data(path)[1]
    replayed = replay(data, n)
    page = tmp_path / "battle.html"
    page.write_text(replay_page(replayed, "walk"))
    out = subprocess.run(
        (loopback_namespace() or [])
        + [
            CHROMIUM,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            f"--user-data-dir={tmp_path / 'profile'}",
            "--dump-dom",
            f"file://{page}#walk",
        ],
        capture_output=True,
        text=True,
        timeout=120,
        # Not the sanitizer runtime the test command preloads for the module.
        env={k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")},
    )
    assert out.returncode == 0, out.stderr[-2000:]
    dom = Dom()
    dom.feed(out.stdout)
    last = replayed.turns[-1]
    assert dom.walked == n - 1 and dom.where == n - 1
    expected = sorted((p, i, m.hp) for p in (0, 1) for i, m in enumerate(last.before.sides[p].party))
    assert sorted(dom.mons) == expected
    assert sorted(dom.played) == [(p, last.labels[p][last.played[p]]) for p in (0, 1)]
    assert replayed.traced and dom.untraced_hidden
    assert dom.events == (list(last.events) or ["no visible change"])
