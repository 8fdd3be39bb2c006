"""Golden checksum of the engine's behaviour: battles written from fixed seeds
by the writer tool, random and greedy players, hashed as written and as the
encoded frames every record replays into. Any change to what the engine does
(a draw, a damage number, a legal choice) changes a digest. A change meant
to happen updates GOLDEN in the same commit, with the reason in its message."""

import hashlib
import pathlib

import pytest
from battle_files import ROW_ARRAYS, write_battles

import zodizadive

POOLS = pathlib.Path(__file__).parent.parent / "data" / "gen1" / "ou_move_pools.csv"

# (player 1, player 2, seed): 200 battles each.
PAIRINGS = [("random", "random", 1), ("greedy", "greedy", 2), ("random", "greedy", 3)]
COUNT = 200

# pairing: (sha256 of the file, sha256 of every record's encoded arrays)
GOLDEN = {
    "random-random": (
        "45b9b59e0ae3e9faedf93bfae6efbb74bebadd8c97f2def4617f1ace27fa8d3d",
        "cc7ccdb56306291aca4bad37c96ef450da9bf5db1e086cc064927eaa72ba8b3d",
    ),
    "greedy-greedy": (
        "c8961f33047d92827bf6b2c15f5af7e3e513c266668bae3d491d8144bce70319",
        "268fe91fad3efdb2981698fe3d2f883bdbc83ae96972f934482b67cf312b4ace",
    ),
    "random-greedy": (
        "fb92f24495fd065bd39610db56a27ec62c8d311b42638b6a7deac51e62c01a52",
        "6de917ed6a976d4379fa119f077a6508d054a74267967f18d8c205e17734dc43",
    ),
}


def digests(path):
    records, arrays = hashlib.sha256(), hashlib.sha256()
    records.update(pathlib.Path(path).read_bytes())
    moves = set()
    for data, n in zodizadive.read_battle_data(str(path)):
        frames = zodizadive.EncodedBattleFrames.from_bytes(data, n)
        for name in ROW_ARRAYS:
            arrays.update(getattr(frames, name).tobytes())
        for member in range(12):  # both parties at the start of the battle
            start = 6 + member * 24 + 10
            moves.update(data[start : start + 8 : 2])
    return records.hexdigest(), arrays.hexdigest(), moves - {0}


@pytest.fixture(scope="module")
def written(tmp_path_factory):
    out = {}
    for p1, p2, seed in PAIRINGS:
        path = tmp_path_factory.mktemp("golden") / f"{p1}-{p2}.bin"
        write_battles(path, COUNT, seed, "--p1", p1, "--p2", p2)
        out[f"{p1}-{p2}"] = digests(path)
    return out


def test_every_pool_move_is_in_play(written):
    # The digests only guard the moves the battles hold.
    pools = set()
    for line in POOLS.read_text().splitlines()[1:]:
        pools.update(int(m) for m in line.split(",")[1].split())
    seen = set().union(*(moves for _, _, moves in written.values()))
    assert pools <= seen, sorted(pools - seen)


def test_golden_checksum(written):
    got = {key: (records, arrays) for key, (records, arrays, _) in written.items()}
    assert got == GOLDEN, "new digests:\n" + "\n".join(
        f"    {key!r}: ({r!r},\n{' ' * len(repr(key)) + '      '}{a!r})," for key, (r, a) in got.items()
    )
