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
        "81898db42ab57a24082c88ec4b1e7c70122c411f1098686756be33fd372f21a9",
        "fe9e3ba48e5ae9d755538c818935fbc9ccd079014f74abed5c803899d8f2ed0e",
    ),
    "greedy-greedy": (
        "32fd1a986973da54a5fe9f14715fe0bf1c8b163edeeb598481e1c3b37a2c5332",
        "cb179913add95246dc25f3c6939a7d464160932910c22f3dbc56ce79bfd2cff4",
    ),
    "random-greedy": (
        "0a4a55a650405cc6cd95c72f04853e5af4d1ec79869c7e4ded0191628a46413d",
        "cb07251ba9781293a9322f2a995b132aa99f67328b1640289180610f8d2dd09d",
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
