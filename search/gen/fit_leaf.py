"""Fits the search's fitted leaf evaluation (leaf=fitted) to battle outcomes
and writes its weights as search/src/fitted_weights.h.

    python3 search/gen/fit_leaf.py [--work DIR] [--features-tool PATH] [--threads T]

The data is RECIPE below: seeded runs of the writer tool (the one on PATH or
in .venv/bin), kept in --work (default build/fit_leaf) and reused when
present. Every turn of every battle is one example: the battle bytes before
the turn, through tools/leaf_features.cpp (the search's own feature code;
build it with `cmake --build build/native --target zodizadive-leaf-features`),
labelled with player 1's final score. The model is logistic without an
intercept (every feature is player 1's minus player 2's), fitted by Newton's
method with a small ridge; a seeded fifth of the battles is held out, and
the held-out log-loss of the model, of each model without one feature and of
the HP evaluation is printed and kept in the header's comment.

The records depend on the engine and the search, so a change to either
changes the data; the committed weights are the fit to the data as they
were when written (the header says which commit's tools wrote them).
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUTPUT = ROOT / "search" / "src" / "fitted_weights.h"

# (file, writer arguments): search against search, and search against
# greedy in both seatings, at the default 1,000 iterations.
RECIPE = [
    ("search_search.bin", ["-n", "3000", "-s", "101", "-p", "search"]),
    ("search_greedy.bin", ["-n", "750", "-s", "102", "--p1", "search", "--p2", "greedy"]),
    ("greedy_search.bin", ["-n", "750", "-s", "103", "--p1", "greedy", "--p2", "search"]),
]
SPLIT_SEED = 27
HOLDOUT = 0.2
RIDGE = 1e-3


def writer_tool():
    found = shutil.which("zodizadive-write-battles")
    if found:
        return found
    local = ROOT / ".venv" / "bin" / "zodizadive-write-battles"
    if local.exists():
        return str(local)
    raise SystemExit("fit_leaf: no zodizadive-write-battles on PATH or in .venv/bin; run scripts/setup.sh")


def records(work, threads):
    """The recipe's files, written where missing."""
    work.mkdir(parents=True, exist_ok=True)
    paths = []
    for name, args in RECIPE:
        path = work / name
        if not path.exists():
            print(f"fit_leaf: writing {path} ({' '.join(args)})", file=sys.stderr)
            tmp = path.with_suffix(".tmp")
            cmd = [writer_tool(), "-q", "--threads", str(threads), *args, "-o", str(tmp)]
            subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL)
            tmp.rename(path)
        paths.append(path)
    return paths


def turns(paths):
    """(battles [n, 384] uint8, player 1's score [n], battle id [n])."""
    import zodizadive

    battles, scores, ids = [], [], []
    battle_id = 0
    for path in paths:
        for data, frames in zodizadive.read_battle_data(str(path)):
            if frames == 0:
                continue
            f = zodizadive.BattleFrames.from_bytes(data, frames)
            battles.append(np.array(f.battle[:frames]))
            scores.append(np.array(f.score[:frames, 0]))
            ids.append(np.full(frames, battle_id))
            battle_id += 1
    return np.concatenate(battles), np.concatenate(scores).astype(np.float64), np.concatenate(ids)


def features(tool, battles):
    names = subprocess.run([tool, "--names"], check=True, capture_output=True, text=True).stdout.split()
    out = subprocess.run([tool], input=battles.tobytes(), check=True, capture_output=True).stdout
    x = np.frombuffer(out, dtype="<f4").reshape(len(battles), len(names)).astype(np.float64)
    return names, x


# The sign every weight must have: being asleep, frozen, paralysed, poisoned
# or burned costs, everything else gains. Battle outcomes confound some of
# them (a Pokemon that boosts its Defense is often one that is losing, so
# the free fit weighs the boost below nothing), and the search would play
# such a weight: it would shun paralysing its foe. A weight that would
# cross its sign is held at 0.
SIGNS = {"asleep_frozen": -1, "paralysed": -1, "poison_burn": -1}


def fit_signed(x, y, names):
    """fit() with each weight kept to its SIGNS sign (others >= 0): weights
    that cross are held at 0 and the rest refitted, until none crosses."""
    sign = np.array([SIGNS.get(n, 1) for n in names])
    free = np.ones(len(names), dtype=bool)
    while True:
        w = np.zeros(len(names))
        w[free] = fit(x[:, free], y)
        wrong = free & (w * sign < 0)
        if not wrong.any():
            return w
        free &= ~wrong


def fit(x, y):
    """Ridge-penalised logistic regression without intercept, by Newton."""
    w = np.zeros(x.shape[1])
    for _ in range(50):
        p = 1 / (1 + np.exp(-(x @ w)))
        grad = x.T @ (p - y) / len(y) + RIDGE * w
        hess = (x * (p * (1 - p))[:, None]).T @ x / len(y) + RIDGE * np.eye(x.shape[1])
        step = np.linalg.solve(hess, grad)
        w -= step
        if np.max(np.abs(step)) < 1e-10:
            break
    return w


def log_loss(p, y):
    p = np.clip(p, 1e-6, 1 - 1e-6)
    return float(-np.mean(y * np.log(p) + (1 - y) * np.log(1 - p)))


def predict(x, w):
    return 1 / (1 + np.exp(-(x @ w)))


def hp_value(battles):
    """The search's HP evaluation (search/src/mcts.cpp's hp_value), for the baseline."""
    f = []
    for p in range(2):
        side = battles[:, p * 184 : p * 184 + 144].reshape(-1, 6, 24).astype(np.int64)
        hp = side[:, :, 18] | side[:, :, 19] << 8
        top = side[:, :, 0] | side[:, :, 1] << 8
        st = side[:, :, 20]
        weight = np.where(
            ((st & 7) != 0) | ((st & 0x20) != 0), 0.5, np.where(st & 0x40, 0.75, np.where(st != 0, 0.9, 1.0))
        )
        f.append((weight * hp).sum(1) / np.maximum(top.sum(1), 1))
    return 0.5 + 0.5 * (f[0] - f[1])


def commit():
    try:
        return subprocess.run(
            ["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"],
            capture_output=True,
            text=True,
            check=True,
        ).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def render(names, w, report, n_train, n_test):
    lines = [
        "// Written by search/gen/fit_leaf.py; do not edit. The weights of the fitted",
        "// leaf evaluation (search/leaf_features.h): a logistic model of player 1's",
        "// final score, fitted to every turn of the battles of fit_leaf.py's recipe",
        f"// (the tools of commit {commit()}): {n_train} turns fitted, {n_test} held out.",
        "// Held-out log-loss:",
        *[f"//   {line}" for line in report],
        "#pragma once",
        "",
        '#include "search/leaf_features.h"',
        "",
        "namespace search {",
        "",
        "constexpr double FITTED_WEIGHTS[LEAF_FEATURE_COUNT] = {",
        *[f"    {v!r},  // {n}" for n, v in zip(names, np.round(w, 6).tolist())],
        "};",
        "",
        "}  // namespace search",
        "",
    ]
    return "\n".join(lines)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--work", type=pathlib.Path, default=ROOT / "build" / "fit_leaf")
    ap.add_argument(
        "--features-tool", default=str(ROOT / "build" / "native" / "tools" / "zodizadive-leaf-features")
    )
    ap.add_argument("--threads", type=int, default=min(8, len(os.sched_getaffinity(0))))
    a = ap.parse_args(argv)
    if not os.access(a.features_tool, os.X_OK):
        raise SystemExit(
            f"fit_leaf: no features tool at {a.features_tool}; "
            "cmake --build build/native --target zodizadive-leaf-features"
        )
    battles, y, ids = turns(records(a.work, a.threads))
    names, x = features(a.features_tool, battles)
    rng = np.random.default_rng(SPLIT_SEED)
    held = rng.random(ids.max() + 1) < HOLDOUT
    test = held[ids]
    train = ~test
    w = fit_signed(x[train], y[train], names)
    free = fit(x[train], y[train])
    base = log_loss(predict(x[test], w), y[test])
    report = [f"all features: {base:.4f} (unsigned fit: {log_loss(predict(x[test], free), y[test]):.4f})"]
    hp = (hp_value(battles) - 0.5)[:, None]
    report.append(f"HP evaluation as the probability: {log_loss(hp[test, 0] + 0.5, y[test]):.4f}")
    w_hp = fit(hp[train], y[train])
    report.append(
        f"HP evaluation, logistic of one fitted weight: {log_loss(predict(hp[test], w_hp), y[test]):.4f}"
    )
    report.append(f"a constant 0.5: {log_loss(np.full(test.sum(), 0.5), y[test]):.4f}")
    for k, name in enumerate(names):
        keep = [j for j in range(len(names)) if j != k]
        wk = fit_signed(x[train][:, keep], y[train], [names[j] for j in keep])
        report.append(f"without {name}: {log_loss(predict(x[test][:, keep], wk), y[test]):.4f}")
    for line in report:
        print(line)
    for n, v, u in zip(names, w, free):
        print(f"  {n:16s} {v:+.4f}   (unsigned {u:+.4f})")
    OUTPUT.write_text(render(names, w, report, int(train.sum()), int(test.sum())))
    print(f"fit_leaf: wrote {OUTPUT.relative_to(ROOT)}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
