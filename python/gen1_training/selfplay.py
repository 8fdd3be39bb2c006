"""Generations of search and network: ``python -m gen1_training.selfplay DIR``
or :func:`selfplay`.

Generation 0's player is the search with the HP evaluation. Generation g >= 1
trains network g with the reference trainer (:mod:`gen1_training.train`,
starting from network g-1's weights) on the battles of the last ``window``
generations, and its player is the search guided by network g. Each
generation's player then writes ``battles`` battles as shards with a manifest
(:func:`gen1_training.shards.generate`, on Ray or in local writer processes),
the data of the next generation's network.

Evaluation (:func:`gen1_training.tournament.play_pair`, both seatings):
generation 0's search against greedy; for g >= 1 the new search against
generation g-1's and generation 0's at equal iterations, and network g alone
(its argmax) against random and greedy. One Elo fit over every pairing so
far (search g0 at 0, 95% intervals) and the win rates are drawn to
``DIR/strength.svg`` and ``DIR/strength.png`` after every generation.

``DIR/selfplay.json`` holds the settings, and each finished stage with its
seed, time and figures; it is rewritten atomically after every stage. A stage
counts as done only once listed there with its outputs intact, a network is
trained in a scratch folder renamed when whole, and the shards resume as
``generate`` resumes them: killed at any point, the same command continues
where it stopped. A directory made with other settings is refused;
``generations`` may grow between runs.
"""

from __future__ import annotations

import argparse
import dataclasses
import hashlib
import json
import math
import os
import shutil
import sys
import time
import uuid
from collections.abc import Callable
from pathlib import Path

from .errors import ShardError
from .files import PathLike

__all__ = ["SelfplaySettings", "selfplay", "search_player", "network_leaf_available", "main", "MANIFEST"]

MANIFEST = "selfplay.json"
_VERSION = 1


@dataclasses.dataclass(frozen=True)
class SelfplaySettings:
    """What a run's figures depend on; a directory keeps the ones it was made with."""

    battles: int = 200
    iterations: int = 200
    window: int = 2
    train_steps: int = 300
    batch_size: int = 256
    learning_rate: float = 1e-3
    heldout_fraction: float = 0.1
    eval_battles: int = 50
    shard_size: int = 50
    max_turns: int | None = None
    seed: int = 0

    def check(self) -> None:
        for name in (
            "battles",
            "iterations",
            "window",
            "train_steps",
            "batch_size",
            "eval_battles",
            "shard_size",
        ):
            if getattr(self, name) < 1:
                raise ValueError(f"{name} must be at least 1, not {getattr(self, name)}")
        if not 0 < self.heldout_fraction < 1:
            raise ValueError(
                f"heldout_fraction must lie strictly between 0 and 1, not {self.heldout_fraction}"
            )


def network_leaf_available() -> bool:
    """Whether this build's search takes a network as its leaf evaluation."""
    import zodizadive

    try:
        zodizadive.BuiltinPlayer("search:leaf=network")
    except ValueError as e:
        # Refused as a choice of the leaf: no such leaf; refused for want of
        # its weights: there is one.
        return "leaf='network'" not in str(e)
    return True


def search_player(iterations: int, weights: str | None = None) -> str:
    """The writer's spec of the search at ``iterations``: the HP evaluation,
    or guided by the network in ``weights`` where the build's search has a
    network leaf (without one the HP search stands in, and the run's
    manifest says so)."""
    if weights is None or not network_leaf_available():
        return f"search:iterations={iterations}"
    return f"search:iterations={iterations},leaf=network,network={weights}"


def _digest(path: Path) -> str:
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            h.update(chunk)
    return h.hexdigest()


def _save(path: Path, data: dict) -> None:
    tmp = path.with_name(f".{path.name}.{uuid.uuid4().hex}.tmp")
    with open(tmp, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def _minutes(seconds: float | None) -> str:
    if seconds is None or not math.isfinite(seconds):
        return "?"
    return f"{seconds:.0f} s" if seconds < 120 else f"{seconds / 60:.1f} min"


class _Run:
    def __init__(self, directory: Path, settings: SelfplaySettings, generations: int, echo):
        self.dir = directory
        self.s = settings
        self.generations = generations
        self.echo = echo or (lambda line: None)
        self.path = directory / MANIFEST
        wanted = dataclasses.asdict(settings)
        if self.path.exists():
            try:
                data = json.loads(self.path.read_text())
                if data.get("version") != _VERSION:
                    raise ValueError(f"version {data.get('version')!r}, expected {_VERSION}")
                old = data["settings"]
                data["stages"]
            except (ValueError, KeyError, TypeError) as e:
                raise ShardError(f"{self.path}: not a self-play manifest: {e}", self.path) from e
            if old != wanted:
                diff = ", ".join(
                    f"{k} {old.get(k)!r} (asked {v!r})" for k, v in wanted.items() if old.get(k) != v
                )
                raise ShardError(f"{self.path}: made with other settings: {diff}", self.path)
            self.data = data
        else:
            self.data = {"version": _VERSION, "settings": wanted, "stages": {}}
        self.data["network_leaf"] = network_leaf_available()
        self.data["generations"] = max(generations, self.data.get("generations", 0))

    def save(self) -> None:
        _save(self.path, self.data)

    # Stages, in order, with their names.
    def plan(self) -> list[tuple[int, str]]:
        out = []
        for g in range(self.generations + 1):
            if g >= 1:
                out += [(g, "train")]
            out += [(g, "evaluate")]
            if g < self.generations:
                out += [(g, "generate")]
        return out

    def done(self, g: int, kind: str) -> bool:
        entry = self.data["stages"].get(f"{g}.{kind}")
        if entry is None:
            return False
        if kind == "train":
            weights = self.dir / entry["weights"]
            return weights.exists() and _digest(weights) == entry["sha256"]
        return True

    def left(self, stages) -> float | None:
        times: dict[str, list[float]] = {}
        for name, entry in self.data["stages"].items():
            times.setdefault(name.split(".")[1], []).append(entry["seconds"])
        total = 0.0
        for _, kind in stages:
            if kind not in times:
                return None
            total += sum(times[kind]) / len(times[kind])
        return total

    def weights(self, g: int) -> str | None:
        if g == 0:
            return None
        return str(self.dir / self.data["stages"][f"{g}.train"]["weights"])

    def player(self, g: int) -> str:
        return search_player(self.s.iterations, self.weights(g))


def _gen_dir(directory: Path, g: int) -> Path:
    return directory / f"gen-{g:03d}"


def _generate(run: _Run, g: int, use_ray, address, workers) -> dict:
    from .shards import generate

    spec = run.player(g)
    seed = run.s.seed * 1000 + g
    start = time.perf_counter()

    def line(text):
        # generate's line per shard, with the stage's time left.
        done, total = (int(x) for x in text.rsplit("(", 1)[1].split(" ")[0].split("/"))
        spent = time.perf_counter() - start
        run.echo(f"  gen {g} generate: {text}; {_minutes(spent / done * (total - done))} left in the stage")

    manifest = generate(
        _gen_dir(run.dir, g) / "battles",
        run.s.battles,
        seed=seed,
        shard_size=run.s.shard_size,
        players=(spec, spec),
        max_turns=run.s.max_turns,
        use_ray=use_ray,
        address=address,
        workers=workers,
        progress=line,
    )
    return {
        "player": spec,
        "seed": seed,
        "battles": run.s.battles,
        "shards": str(manifest.path.relative_to(run.dir)),
        "bytes": sum(s.bytes or 0 for s in manifest.shards),
    }


def _data_paths(run: _Run, g: int) -> list[str]:
    from .shards import Manifest

    paths = []
    for h in range(max(0, g - run.s.window), g):
        paths += Manifest.load(_gen_dir(run.dir, h) / "battles").paths()
    return paths


def _train(run: _Run, g: int, threads) -> dict:
    from .model import load_weights
    from .train import TrainConfig, train

    final = _gen_dir(run.dir, g) / "network"
    scratch = _gen_dir(run.dir, g) / ".network.partial"
    # A folder left by a killed run is not listed: start it again.
    for stale in (scratch, final):
        shutil.rmtree(stale, ignore_errors=True)
    seed = run.s.seed * 1000 + g
    steps = run.s.train_steps
    config = TrainConfig(
        steps=steps,
        batch_size=run.s.batch_size,
        learning_rate=run.s.learning_rate,
        heldout_fraction=run.s.heldout_fraction,
        heldout_frames=1024,
        eval_every=steps,
        log_every=max(1, steps // 5),
        checkpoint_every=steps,
        seed=seed,
        threads=threads,
    )
    initial = load_weights(run.weights(g - 1)) if g >= 2 else None
    data = _data_paths(run, g)
    start = time.perf_counter()

    def echo(text):
        if text.startswith("step") and "steps_per_s" in text:
            t = int(text.split()[1])
            rate = t / (time.perf_counter() - start)
            run.echo(f"  gen {g} train: {text}; {_minutes((steps - t) / rate)} left in the stage")

    train(data, scratch, config, initial=initial, echo=echo)
    held = {}
    with open(scratch / "log.jsonl") as log:
        for entry in map(json.loads, log):
            if "heldout_policy_loss" in entry:
                held = entry
    os.replace(scratch, final)
    weights = final / "weights.npz"
    return {
        "weights": str(weights.relative_to(run.dir)),
        "sha256": _digest(weights),
        "seed": seed,
        "steps": steps,
        "config": dataclasses.asdict(config),
        "data": [os.path.relpath(p, run.dir) for p in data],
        "initial": os.path.relpath(run.weights(g - 1), run.dir) if g >= 2 else None,
        "heldout_policy_loss": held.get("heldout_policy_loss"),
        "heldout_value_loss": held.get("heldout_value_loss"),
    }


def _evaluate(run: _Run, g: int, threads) -> dict:
    from .model import NetworkPolicy
    from .tournament import play_pair, wilson

    seed = run.s.seed * 1000 + 500 + g
    n = run.s.eval_battles
    pairs = []
    if g == 0:
        pairs.append(("search g0", run.player(0), "greedy", "greedy"))
    else:
        for h in sorted({g - 1, 0}):
            if run.player(h) != run.player(g):
                pairs.append((f"search g{g}", run.player(g), f"search g{h}", run.player(h)))
        net = NetworkPolicy(run.weights(g))
        for fixed in ("random", "greedy"):
            pairs.append((f"network g{g}", net, fixed, fixed))
    results = []
    start = time.perf_counter()
    for k, (a_name, a, b_name, b) in enumerate(pairs):
        pa, pb, games = play_pair(a, b, n, seed * 101 + k, threads or 0)
        rate = pa / games
        lo, hi = wilson(pa, games)
        results.append(
            {
                "a": a_name,
                "b": b_name,
                "a_points": pa,
                "b_points": pb,
                "games": games,
                "rate": rate,
                "low": lo,
                "high": hi,
            }
        )
        spent = time.perf_counter() - start
        left = spent / (k + 1) * (len(pairs) - k - 1)
        run.echo(
            f"  gen {g} evaluate: {a_name} against {b_name}: {rate:.3f} [{lo:.2f}, {hi:.2f}] "
            f"in {games} games; {_minutes(left)} left in the stage"
        )
    return {"seed": seed, "battles": n, "pairings": results}


def strength(data: dict) -> dict:
    """One Elo fit over every recorded pairing (search g0 at 0): {name:
    (elo, low, high)}."""
    import numpy

    from .tournament import elo

    pairings = [
        p for name, e in sorted(data["stages"].items()) if name.endswith(".evaluate") for p in e["pairings"]
    ]
    names = sorted({p["a"] for p in pairings} | {p["b"] for p in pairings})
    if len(names) < 2:
        return {}
    index = {n: i for i, n in enumerate(names)}
    score, games = numpy.zeros((len(names),) * 2), numpy.zeros((len(names),) * 2)
    for p in pairings:
        i, j = index[p["a"]], index[p["b"]]
        score[i, j] += p["a_points"]
        score[j, i] += p["b_points"]
        games[i, j] += p["games"]
        games[j, i] += p["games"]
    ratings, low, high = elo(score, games, data["settings"]["seed"])
    base = ratings[index["search g0"]] if "search g0" in index else 0.0
    return {n: (ratings[i] - base, low[i] - base, high[i] - base) for n, i in index.items()}


def picture(data: dict) -> str:
    """Strength by generation as SVG: Elo of each generation's search and
    network with 95% intervals, and the win rates against the fixed players."""
    from . import svgdraw

    ratings = strength(data)
    gens = data["generations"]
    svg = svgdraw.Svg(900, 380)
    svg.text(
        16,
        24,
        f"strength by generation ({data['settings']['iterations']} search iterations, "
        f"{data['settings']['battles']} battles a generation)",
        15,
        weight="bold",
    )
    panels = [(60, "Elo (search g0 = 0), 95% interval"), (500, "win rate, 95% interval")]
    top, h, w = 70, 240, 360
    for x0, title in panels:
        svg.text(x0, top - 14, title, 12, weight="bold")
        svg.line(x0, top + h, x0 + w, top + h, "#333", 1)
        svg.line(x0, top, x0, top + h, "#333", 1)
        for g in range(gens + 1):
            x = x0 + (g + 0.5) * w / (gens + 1)
            svg.text(x, top + h + 16, f"g{g}", 11, anchor="middle")
    values = [v for r in ratings.values() for v in r if math.isfinite(v)] or [0.0]
    lo_all, hi_all = min(values + [0.0]) - 20, max(values + [0.0]) + 20

    def ey(v):
        return top + h - (v - lo_all) / (hi_all - lo_all) * h

    for v in (lo_all + 20, 0.0, hi_all - 20):
        svg.text(56, ey(v) + 4, f"{v:.0f}", 10, anchor="end", fill="#555")
    for fixed in ("random", "greedy"):
        if fixed in ratings:
            y = ey(ratings[fixed][0])
            svg.line(60, y, 60 + w, y, "#999", 1, stroke_dasharray="3,3")
            svg.text(60 + w + 4, y + 4, fixed, 10, fill="#555")
    for k, (label, colour) in enumerate((("search", "#2a6fdb"), ("network", "#d9822b"))):
        svg.rect(60 + k * 120, top + h + 30, 10, 10, colour)
        svg.text(74 + k * 120, top + h + 39, label, 11)
    series = [("search", "#2a6fdb", -4), ("network", "#d9822b", 4)]
    for kind, colour, dx in series:
        for g in range(gens + 1):
            r = ratings.get(f"{kind} g{g}")
            if r is None:
                continue
            x = 60 + (g + 0.5) * w / (gens + 1) + dx
            svg.line(x, ey(r[1]), x, ey(r[2]), colour, 2)
            svg.circle(x, ey(r[0]), 4, colour)
    rates = [
        ("against search g0", "#2a6fdb", "search", "search g0"),
        ("against previous search", "#7a3fd0", "search", None),
        ("network vs random", "#2f9e44", "network", "random"),
        ("network vs greedy", "#d9822b", "network", "greedy"),
    ]
    for k, (label, colour, kind, other) in enumerate(rates):
        svg.rect(500 + (k % 2) * 190, top + h + 30 + (k // 2) * 18, 10, 10, colour)
        svg.text(514 + (k % 2) * 190, top + h + 39 + (k // 2) * 18, label, 11)
        for g in range(gens + 1):
            entry = data["stages"].get(f"{g}.evaluate")
            if not entry:
                continue
            want = other if other is not None else f"search g{g - 1}"
            for p in entry["pairings"]:
                if p["a"] == f"{kind} g{g}" and p["b"] == want and (other is not None or g > 1):
                    x = 500 + (g + 0.5) * w / (gens + 1) + (k - 1.5) * 5
                    svg.line(x, top + h - p["low"] * h, x, top + h - p["high"] * h, colour, 2)
                    svg.circle(x, top + h - p["rate"] * h, 4, colour)
    for v in (0.0, 0.5, 1.0):
        svg.text(496, top + h - v * h + 4, f"{v:.1f}", 10, anchor="end", fill="#555")
    svg.line(500, top + h / 2, 500 + w, top + h / 2, "#999", 1, stroke_dasharray="3,3")
    return svg.render()


def _draw(run: _Run) -> None:
    from . import svgdraw

    text = picture(run.data)
    (run.dir / "strength.svg").write_text(text, encoding="utf-8")
    if svgdraw.converter() is not None:
        svgdraw.write_png(text, str(run.dir / "strength.png"))


def selfplay(
    directory: PathLike,
    generations: int = 2,
    settings: SelfplaySettings | None = None,
    *,
    use_ray: bool = False,
    address: str | None = None,
    workers: int | None = None,
    threads: int | None = None,
    progress: Callable[[str], None] | None = print,
) -> dict:
    """Runs (or continues) the loop in ``directory`` up to ``generations``
    generations beyond generation 0 and returns the manifest's contents.

    ``use_ray`` writes the shards as Ray tasks on ``address`` (or a private
    cluster on 127.0.0.1 of ``workers`` CPUs), else ``workers`` local writer
    processes (default: the cores this process may use); ``threads`` are the
    trainer's and the evaluation's (default: the usable cores)."""
    settings = settings or SelfplaySettings()
    settings.check()
    if generations < 1:
        raise ValueError(f"generations must be at least 1, not {generations}")
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    usable = len(os.sched_getaffinity(0))
    if not use_ray and workers is None:
        workers = usable
    run = _Run(directory, settings, generations, progress)
    run.data["runs"] = run.data.get("runs", []) + [
        {
            "started": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
            "use_ray": use_ray,
            "address": address,
            "workers": workers,
            "threads": threads or usable,
            "generations": generations,
        }
    ]
    run.save()
    if not run.data["network_leaf"]:
        run.echo(
            "selfplay: this build's search has no network leaf: every generation's search is the HP search"
        )
    plan = run.plan()
    for k, (g, kind) in enumerate(plan):
        if run.done(g, kind):
            continue
        run.echo(f"gen {g} {kind}: stage {k + 1}/{len(plan)}, {_minutes(run.left(plan[k:]))} left in the run")
        start = time.perf_counter()
        if kind == "generate":
            entry = _generate(run, g, use_ray, address, workers)
        elif kind == "train":
            entry = _train(run, g, threads)
        else:
            entry = _evaluate(run, g, threads)
        entry["seconds"] = time.perf_counter() - start
        run.data["stages"][f"{g}.{kind}"] = entry
        run.save()
        run.echo(f"gen {g} {kind}: done in {_minutes(entry['seconds'])}")
        if kind == "evaluate":
            run.data["strength"] = {n: list(r) for n, r in strength(run.data).items()}
            run.save()
            _draw(run)
    return run.data


def main(argv: list[str] | None = None) -> int:
    p = argparse.ArgumentParser(
        prog="python -m gen1_training.selfplay",
        description="Generations of search and network: write battles, train, evaluate; rerun to continue.",
    )
    p.add_argument("directory", help="run directory (shared by every node on a Ray cluster)")
    p.add_argument(
        "-g", "--generations", type=int, default=2, help="generations beyond generation 0 (default 2)"
    )
    defaults = SelfplaySettings()
    for f in dataclasses.fields(defaults):
        value = getattr(defaults, f.name)
        kind = type(value) if value is not None else int
        p.add_argument("--" + f.name.replace("_", "-"), type=kind, default=value, help=f"default {value}")
    p.add_argument("--ray", action="store_true", help="write the shards as Ray tasks")
    p.add_argument("--address", help="Ray cluster to join (implies --ray; default: a private local one)")
    p.add_argument(
        "--workers", type=int, help="writer processes, or the private cluster's CPUs (default: usable cores)"
    )
    p.add_argument(
        "--threads", type=int, help="the trainer's and evaluation's threads (default: usable cores)"
    )
    p.add_argument("-q", "--quiet", action="store_true", help="no progress lines")
    a = p.parse_args(argv)
    settings = SelfplaySettings(**{f.name: getattr(a, f.name) for f in dataclasses.fields(defaults)})
    try:
        data = selfplay(
            a.directory,
            a.generations,
            settings,
            use_ray=a.ray or a.address is not None,
            address=a.address,
            workers=a.workers,
            threads=a.threads,
            progress=None if a.quiet else lambda line: print(line, file=sys.stderr, flush=True),
        )
    except (ValueError, OSError, ShardError) as e:
        print(f"{p.prog}: {e}", file=sys.stderr)
        return 1
    for name, (r, lo, hi) in sorted(data.get("strength", {}).items()):
        print(f"{name:<12} Elo {r:6.0f} [{lo:.0f}, {hi:.0f}]")
    return 0


if __name__ == "__main__":
    sys.exit(main())
