"""Self-play generation in shards, on Ray or in this process.

A job writes battles ``0 .. battles-1`` of one seed as shard files of
``shard_size`` battles each, one writer-tool run per shard (on a Ray worker,
or in turn here without Ray). Battle ``i`` depends only on the seed and
``i``, so the shards joined in order are byte for byte the file that one
``zodizadive-write-battles -n battles -s seed`` run writes.

``manifest.json`` in the output directory lists every finished shard with its
first battle, battle count, seed, record count, size and SHA-256. It is
rewritten (atomically) after each shard, and a shard file appears under its
own name only once complete, so a job killed at any point loses at most the
shards in flight: a rerun writes only the shards that are missing, unlisted
or whose bytes no longer match their hash.

Output directories must be visible at the same path on every node (a shared
file system) and the package installed on every node.
"""

from __future__ import annotations

import dataclasses
import hashlib
import json
import os
import shutil
import subprocess
import sys
import uuid
from collections.abc import Callable, Sequence
from pathlib import Path

from .errors import ShardError
from .files import HEADER_SIZE, SMALLEST_RECORD, PathLike

__all__ = ["Shard", "Manifest", "generate", "write_shard", "shards_for_rank", "writer_tool", "MANIFEST"]

MANIFEST = "manifest.json"
_VERSION = 1


@dataclasses.dataclass(frozen=True)
class Shard:
    """One shard: battles ``start .. start+count-1`` of ``seed`` in ``file``
    (a name in the manifest's directory). ``records``, ``bytes`` and
    ``sha256`` are None until the shard is written."""

    file: str
    start: int
    count: int
    seed: int
    records: int | None = None
    bytes: int | None = None
    sha256: str | None = None


@dataclasses.dataclass
class Manifest:
    """The shards of one generation job and the settings that made them."""

    directory: Path
    seed: int
    battles: int
    shard_size: int
    writer_args: list[str]
    shards: list[Shard]

    @property
    def path(self) -> Path:
        return self.directory / MANIFEST

    def paths(self) -> list[str]:
        """Every shard's path, in battle order."""
        for s in self.shards:
            _check_name(self.path, s.file)
        return [str(self.directory / s.file) for s in self.shards]

    def to_json(self) -> dict:
        """The manifest as the JSON object written to manifest.json."""
        return {
            "version": _VERSION,
            "seed": self.seed,
            "battles": self.battles,
            "shard_size": self.shard_size,
            "writer_args": self.writer_args,
            "shards": [dataclasses.asdict(s) for s in self.shards],
        }

    def save(self) -> None:
        """Writes manifest.json whole: to a temporary name, synced, then renamed."""
        tmp = self.directory / f".{MANIFEST}.{uuid.uuid4().hex}.tmp"
        with open(tmp, "w") as f:
            json.dump(self.to_json(), f, indent=1)
            f.write("\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, self.path)

    @classmethod
    def load(cls, directory: PathLike) -> Manifest:
        """The manifest in directory; FileNotFoundError if there is none,
        ShardError if it is not one."""
        directory = Path(directory)
        path = directory / MANIFEST
        try:
            with open(path) as f:
                data = json.load(f)
            if not isinstance(data, dict):
                raise ShardError(
                    f"{path}: not a shard manifest: a JSON {type(data).__name__}, not an object", path
                )
            if data.get("version") != _VERSION:
                raise ShardError(
                    f"{path}: manifest version {data.get('version')!r}, expected {_VERSION}", path
                )
            shards = [Shard(**s) for s in data["shards"]]
            for s in shards:
                _check_name(path, s.file)
            return cls(
                directory,
                int(data["seed"]),
                int(data["battles"]),
                int(data["shard_size"]),
                [str(a) for a in data["writer_args"]],
                shards,
            )
        except FileNotFoundError:
            raise
        except (ValueError, KeyError, TypeError) as e:
            raise ShardError(f"{path}: not a shard manifest: {e}", path) from e


def _check_name(manifest: Path, name: object) -> None:
    """Refuses a shard name that is not a file name inside the manifest's
    directory: an edited manifest must not point readers or writers elsewhere."""
    if (
        not isinstance(name, str)
        or not name
        or "\0" in name
        or os.path.isabs(name)
        or any(part in ("", ".", "..") for part in name.split("/"))
    ):
        raise ShardError(
            f"{manifest}: shard file {name!r} is not a name inside the job's directory", manifest
        )


def writer_tool() -> str:
    """The writer tool installed beside this interpreter, else the one on PATH."""
    exe = os.path.join(os.path.dirname(sys.executable), "zodizadive-write-battles")
    if os.access(exe, os.X_OK):
        return exe
    found = shutil.which("zodizadive-write-battles")
    if not found:
        raise ShardError("zodizadive-write-battles not found beside the interpreter or on PATH")
    return found


def _count_records(data: bytes) -> int:
    offset, records = 0, 0
    while offset < len(data):
        size = int.from_bytes(data[offset : offset + 4], "little")
        if len(data) - offset < HEADER_SIZE or size < SMALLEST_RECORD or size > len(data) - offset:
            raise ValueError(f"record framing breaks at byte {offset}")
        offset += size
        records += 1
    return records


def _digest(path: Path) -> tuple[str, int]:
    h = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            h.update(chunk)
            size += len(chunk)
    return h.hexdigest(), size


def write_shard(directory: str, shard: Shard, writer_args: Sequence[str]) -> Shard:
    """Writes one shard with the writer tool and returns it with its record
    count, size and hash. The file is written under a temporary name and
    renamed when complete, so a shard file is never partial."""
    final = Path(directory) / shard.file
    tmp = final.with_name(f".{shard.file}.{uuid.uuid4().hex}.tmp")
    cmd = [
        writer_tool(),
        "-q",
        "-n",
        str(shard.count),
        "-s",
        str(shard.seed),
        "--start",
        str(shard.start),
        "-o",
        str(tmp),
        *writer_args,
    ]
    try:
        proc = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if proc.returncode != 0:
            raise ShardError(
                f"{final}: the writer exited with {proc.returncode}: {proc.stderr.strip()}", final
            )
        # Not synced to disk: a shard torn by a power cut fails its hash on
        # the rerun and is written again.
        with open(tmp, "rb") as f:
            data = f.read()
        try:
            records = _count_records(data)
        except ValueError as e:
            raise ShardError(f"{final}: the writer's output is not whole: {e}", final) from e
        if records != shard.count:
            raise ShardError(f"{final}: {records} records written, {shard.count} asked for", final)
        os.replace(tmp, final)
    finally:
        if tmp.exists():
            tmp.unlink()
    return dataclasses.replace(
        shard, records=records, bytes=len(data), sha256=hashlib.sha256(data).hexdigest()
    )


def _plan(seed: int, battles: int, shard_size: int) -> list[Shard]:
    width = max(5, len(str(max(0, (battles - 1) // shard_size))))
    return [
        Shard(f"shard-{i:0{width}d}.bin", start, min(shard_size, battles - start), seed)
        for i, start in enumerate(range(0, battles, shard_size))
    ]


def _intact(directory: Path, shard: Shard) -> bool:
    if shard.sha256 is None:
        return False
    try:
        digest, size = _digest(directory / shard.file)
    except OSError:
        return False
    return size == shard.bytes and digest == shard.sha256


# generate()'s keyword for each of the writer's settings it passes on, with
# the writer's option.
_WRITER_OPTIONS = {
    "max_turns": "--max-turns",
    "max_iterations": "--invented-iterations",
    "iterations": "--iterations",
    "selector": "--selector",
    "exploration": "--exploration",
    "leaf": "--leaf",
    "rollout_updates": "--rollout-updates",
    "play_policy": "--play-policy",
    "temperature": "--temperature",
}


def _writer_args(players: Sequence[str], settings: dict) -> list[str]:
    if isinstance(players, str) or len(players) != 2:
        raise ValueError(f"players must name two kinds, one per side, not {players!r}")
    args = ["--p1", str(players[0]), "--p2", str(players[1])]
    for name, option in _WRITER_OPTIONS.items():
        if settings.get(name) is not None:
            args += [option, str(settings[name])]
    return args


def _check_writer_args(args: Sequence[str]) -> None:
    """Asks the writer tool whether it takes these options; ValueError with
    its reason if not. Nothing is written."""
    proc = subprocess.run(
        [writer_tool(), "--check-options", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True
    )
    if proc.returncode != 0:
        reason = next((line for line in proc.stderr.splitlines() if line.strip()), f"exit {proc.returncode}")
        raise ValueError(f"the writer refuses the options {' '.join(args)}: {reason}")


def _ray_runner(address: str | None, workers: int | None):
    """Submits shards as Ray tasks; returns (submit, wait) over object refs."""
    import ray  # the optional extra: only here

    if not ray.is_initialized():
        if address is None:
            # A private local cluster, reachable from this machine only, of
            # the cores this process may use (Ray would count every core).
            ray.init(
                num_cpus=workers if workers is not None else len(os.sched_getaffinity(0)),
                include_dashboard=False,
                _node_ip_address="127.0.0.1",
                log_to_driver=False,
            )
        else:
            ray.init(address=address, log_to_driver=False)
    task = ray.remote(num_cpus=1, max_retries=2)(write_shard)

    def submit(directory, shard, args):
        return task.remote(directory, shard, args)

    def wait(pending):
        done, rest = ray.wait(pending, num_returns=1)
        return ray.get(done[0]), done[0], rest

    return submit, wait


def generate(
    directory: PathLike,
    battles: int,
    *,
    seed: int = 0,
    shard_size: int = 1000,
    players: Sequence[str] = ("random", "random"),
    max_turns: int | None = None,
    max_iterations: int | None = None,
    iterations: int | None = None,
    selector: str | None = None,
    exploration: float | None = None,
    leaf: str | None = None,
    rollout_updates: int | None = None,
    play_policy: str | None = None,
    temperature: float | None = None,
    use_ray: bool = True,
    address: str | None = None,
    workers: int | None = None,
    progress: Callable[[str], None] | None = None,
) -> Manifest:
    """Writes (or completes) the shards of ``battles`` battles of ``seed`` in
    ``directory`` and returns the manifest.

    With ``use_ray`` each missing shard is a Ray task: on the cluster at
    ``address`` (e.g. ``"auto"`` after ``ray start --head``), on the cluster
    this process already joined, or else on a private local one of
    ``workers`` CPUs bound to 127.0.0.1. Without it the shards are written
    here, ``workers`` writer processes at a time (default one). ``players`` are the writer tool's player specs of
    the two sides (``--p1``, ``--p2``): a built-in player's name, alone or
    with options (``"search:iterations=4000,selector=rm"``; see
    ``zodizadive.BuiltinPlayer.options``); ``max_turns`` is its
    ``--max-turns``, ``max_iterations`` its ``--invented-iterations`` (the
    iteration counts recorded for random and greedy players), and
    ``iterations``, ``selector``, ``exploration``, ``leaf``,
    ``rollout_updates``, ``play_policy`` and ``temperature`` the search's
    options of the same names, for every searching side; None leaves the
    writer's default. The writer checks them all before anything is written:
    a setting or player it refuses raises ValueError with its reason.
    ``progress``, if given, is called with a line per shard written.

    A directory with a manifest of other settings is refused rather than
    mixed: start a fresh directory for a new job. One job at a time may run
    in a directory."""
    if battles < 1 or shard_size < 1:
        raise ValueError(f"battles and shard_size must be at least 1, not {battles}, {shard_size}")
    # A cluster of no CPUs would never run a task, and wait forever.
    if workers is not None and workers < 1:
        raise ValueError(f"workers must be at least 1, not {workers}")
    settings = dict(
        max_turns=max_turns,
        max_iterations=max_iterations,
        iterations=iterations,
        selector=selector,
        exploration=exploration,
        leaf=leaf,
        rollout_updates=rollout_updates,
        play_policy=play_policy,
        temperature=temperature,
    )
    args = _writer_args(players, settings)
    # Before the manifest records them: refused settings saved there would
    # make the directory refuse the corrected command.
    _check_writer_args(args)
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    # Left by writers of a killed job; one job runs in a directory at a time.
    for stale in directory.glob(".*.tmp"):
        stale.unlink(missing_ok=True)
    plan = _plan(seed, battles, shard_size)
    try:
        old = Manifest.load(directory)
    except FileNotFoundError:
        old = None
    if old is not None:
        settings = (old.seed, old.battles, old.shard_size, old.writer_args)
        if settings != (seed, battles, shard_size, args):
            raise ShardError(
                f"{old.path}: made with seed {old.seed}, {old.battles} battles, "
                f"shards of {old.shard_size}, writer options {old.writer_args}; "
                f"asked for seed {seed}, {battles}, {shard_size}, {args}",
                old.path,
            )
        listed = {(s.file, s.start, s.count, s.seed): s for s in old.shards}
    else:
        listed = {}
    shards = [listed.get((s.file, s.start, s.count, s.seed), s) for s in plan]
    todo = [i for i, s in enumerate(shards) if not _intact(directory, s)]
    for i in todo:
        shards[i] = plan[i]
    manifest = Manifest(directory, seed, battles, shard_size, args, shards)
    manifest.save()
    if not todo:
        return manifest

    if use_ray:
        submit, wait = _ray_runner(address, workers)
        pending = {}
        for i in todo:
            pending[submit(str(directory), plan[i], args)] = i
        refs = list(pending)
        while refs:
            written, ref, refs = wait(refs)
            _record(manifest, pending[ref], written, progress, len(todo) - len(refs), len(todo))
    elif workers is not None and workers > 1:
        # Each shard is a writer process of its own: the threads only wait.
        from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor
        from concurrent.futures import wait as wait_any

        with ThreadPoolExecutor(workers) as pool:
            running = {pool.submit(write_shard, str(directory), plan[i], args): i for i in todo}
            done = 0
            while running:
                finished, _ = wait_any(running, return_when=FIRST_COMPLETED)
                for future in finished:
                    done += 1
                    _record(manifest, running.pop(future), future.result(), progress, done, len(todo))
    else:
        for n, i in enumerate(todo, 1):
            _record(manifest, i, write_shard(str(directory), plan[i], args), progress, n, len(todo))
    return manifest


def _record(manifest: Manifest, i: int, shard: Shard, progress, done: int, total: int) -> None:
    manifest.shards[i] = shard
    manifest.save()
    if progress:
        progress(f"shard {shard.file}: {shard.records} battles, {shard.bytes} bytes ({done}/{total} written)")


def shards_for_rank(manifest: Manifest | PathLike, rank: int, world_size: int) -> list[str]:
    """The shard paths that training process ``rank`` of ``world_size`` indexes:
    every ``world_size``-th shard from its rank on, so each shard goes to one
    process and the counts differ by at most one. Refuses a job with fewer
    shards than processes, which would leave a process with nothing."""
    if not isinstance(manifest, Manifest):
        manifest = Manifest.load(manifest)
    if world_size < 1 or not 0 <= rank < world_size:
        raise ValueError(f"rank {rank} is not in 0..{world_size - 1}")
    if len(manifest.shards) < world_size:
        raise ValueError(f"{len(manifest.shards)} shards cannot be split among {world_size} processes")
    return manifest.paths()[rank::world_size]
