"""Label lists, the encoded frame of hand-built battles, and an independent
NumPy decoding of replayed frames compared with EncodedBattleFrames."""

import decode
import numpy as np
from battles import active, battle, pokemon, side
from records import Update, write_record

import zodizadive

z = zodizadive


def test_label_lists():
    a, p, ap, pol = (
        z.active_dim_labels,
        z.pokemon_dim_labels,
        z.active_pokemon_dim_labels,
        z.policy_dim_labels,
    )
    assert (len(a), len(p), len(ap), len(pol)) == (229, 198, 427, 316)
    assert all(type(x) is list and all(type(s) is str for s in x) for x in (a, p, ap, pol))
    assert ap == a + p
    assert a[44] == "" and pol[315] == "" and "" not in a[:44] + a[45:] + p + pol[:315]
    assert pol[:164] == a[45:209] == p[5:169]
    assert max(len(s) for s in a + p + pol) == 12
    assert {"ThunderPunch", "focus_energy", "light_screen"} <= {s for s in a + p if len(s) == 12}
    spots = [
        (pol, 0, "Pound"),
        (pol, 163, "Substitute"),
        (pol, 164, "Bulbasaur"),
        (pol, 163 + 83, "Farfetchd"),
        (pol, 163 + 122, "MrMime"),
        (pol, 314, "Mew"),
        (p, 0, "HP"),
        (p, 169, "PSN"),
        (p, 173, "SLP1"),
        (p, 182, "RST3"),
        (p, 183, "Normal"),
        (p, 197, "Dragon"),
        (a, 5, "Normal"),
        (a, 20, "atk"),
        (a, 26, "bide"),
        (a, 30, "invulner"),
        (a, 41, "transform"),
        (a, 42, "state"),
        (a, 43, "sub_hp"),
        (a, 209, "confusion1"),
        (a, 221, "disable8"),
        (a, 224, "attacking3"),
        (a, 228, "binding4"),
    ]
    for table, i, label in spots:
        assert table[i] == label, (i, label)
    assert len(set(pol[:315])) == 315


def encode_first(start, updates, capacity=None):
    record = write_record(start, 0, updates)
    return z.EncodedBattleFrames.from_bytes(record, capacity or len(updates))


def policy(*counts):
    return tuple([65535] + [0] * (n - 1) for n in counts)


P1_PARTY = [pokemon(143, moves=[(1, 35), (164, 10)]), pokemon(151), pokemon(1)]
P2_PARTY = [pokemon(65, moves=[(94, 10)]), pokemon(113)]


def test_choice_indices_by_policy_index():
    start = battle(side(P1_PARTY), side(P2_PARTY))
    # p1: switch Mew, switch Bulbasaur, Pound, Substitute; p2: switch Chansey, Psychic.
    frames = encode_first(start, [Update(empirical=policy(4, 2), nash=policy(4, 2))])
    assert frames.choice_indices[0].tolist() == [[314, 164, 0, 163] + [315] * 5, [163 + 113, 93] + [315] * 7]
    # k below the list length: only k entries, the rest filler.
    frames = encode_first(start, [Update(empirical=policy(3, 1), nash=policy(3, 1))])
    assert frames.choice_indices[0].tolist() == [[314, 164, 0] + [315] * 6, [276] + [315] * 8]
    # k beyond the list length: only the entries the engine lists.
    frames = encode_first(start, [Update(empirical=policy(9, 7), nash=policy(9, 7))])
    assert frames.choice_indices[0].tolist() == [[314, 164, 0, 163] + [315] * 5, [276, 93] + [315] * 7]
    assert frames.k[0, :, 0].tolist() == [9, 7]


def test_struggle_and_transformed_moves():
    # No PP left anywhere: the list ends in Struggle (move data 0).
    p1 = side([pokemon(143, moves=[(1, 0), (34, 0)]), pokemon(151)])
    # Ditto transformed: its active record has Psychic, the party record Transform.
    ditto = pokemon(132, moves=[(144, 5)])
    p2 = side([ditto], active_record=active(ditto, moves=[(94, 5)], volatiles=1 << 17))
    frames = encode_first(battle(p1, p2), [Update(empirical=policy(2, 1), nash=policy(2, 1))])
    assert frames.choice_indices[0, 0, :2].tolist() == [314, 0]
    assert frames.choice_indices[0, 1, 0] == 143
    assert frames.active[0, 1, 0, 44 + 94] == 1 and frames.active[0, 1, 0, 44 + 144] == 0
    assert frames.pokemon[0, 1, 0, 4 + 144] == 1 and frames.active[0, 1, 0, 41] == 1


def test_fainted_and_empty_positions_are_zero():
    party = [pokemon(143, hp=0), pokemon(151, hp=40, stats=(80, 1, 1, 1, 1)), pokemon(1, hp=0), pokemon(25)]
    p1 = side(party, order=[1, 2, 3, 4, 0, 0])
    p2 = side([pokemon(65, hp=1, stats=(3, 1, 1, 1, 1))])
    frames = encode_first(battle(p1, p2), [Update()], capacity=2)
    assert frames.hp[0, 0, :, 0].tolist() == [0.0, 0.5, 0.0, 1.0, 0.0, 0.0]
    assert frames.hp[0, 1, 0, 0] == np.float32(1) / np.float32(3)
    assert not frames.active[0, 0].any()
    for j in (0, 2, 4, 5):
        assert not frames.pokemon[0, 0, j].any(), j
    assert not frames.pokemon[0, 1, 1:].any() and frames.pokemon[0, 1, 0].any()
    assert not frames.hp[1].any() and not frames.pokemon[1].any()


def test_row_zero_matches_the_decoder():
    mew = pokemon(151, moves=[(94, 5), (105, 0), (86, 3), (164, 1)], status=0x88, types=12 | 12 << 4)
    p1 = side(
        [mew, pokemon(6, status=0x82, types=8 | 2 << 4), pokemon(9, status=0x40)],
        active_record=active(
            mew,
            boosts=0xA6F1E2,
            volatiles=(5 << 59) | (2 << 56) | (1 << 14) | (0xBEEF << 24) | (33 << 40) | (1 << 10),
        ),
    )
    p2 = side([pokemon(94, status=0x10), pokemon(65, status=0x20)], order=[2, 1])
    start = battle(p1, p2)
    frames = encode_first(start, [Update(empirical=policy(4, 2), nash=policy(4, 2))])
    raw = z.BattleFrames.from_bytes(
        write_record(start, 0, [Update(empirical=policy(4, 2), nash=policy(4, 2))]), 1
    )
    check_against_decoder(raw, frames, 1)


def check_against_decoder(raw, frames, rows):
    for i in range(rows):
        want = decode.frame(raw.battle[i], raw.durations[i], raw.choices[i], raw.k[i, :, 0])
        for name, expected in zip(("pokemon", "active", "hp", "choice_indices"), want):
            got = getattr(frames, name)[i]
            assert np.array_equal(got, expected), (i, name, np.argwhere(got != expected)[:5])


def test_random_bytes_stay_in_range():
    """Arbitrary battle bytes (order entries past the party, types 15, stages
    -8, unlisted counters, zero maximum HP) and mutated records: every call
    either raises RuntimeError or fills finite values and valid indices."""
    rng = np.random.default_rng(5)
    for trial in range(300):
        start = rng.integers(0, 256, 384, dtype=np.uint8).tobytes()
        updates = [
            Update(
                c1=int(rng.integers(256)),
                c2=int(rng.integers(256)),
                empirical=policy(int(rng.integers(1, 10)), int(rng.integers(1, 10))),
                nash=None,
            )
            for _ in range(int(rng.integers(0, 4)))
        ]
        for u in updates:
            u.nash = tuple(list(x) for x in u.empirical)
        record = bytearray(write_record(start, int(rng.integers(256)), updates))
        if trial % 3 == 0 and len(record) > 391:
            for _ in range(3):
                record[int(rng.integers(391, len(record)))] = int(rng.integers(256))
        capacity = int(rng.integers(0, 5))
        try:
            frames = z.EncodedBattleFrames.from_bytes(bytes(record), capacity)
            raw = z.BattleFrames.from_bytes(bytes(record), capacity)
        except RuntimeError as e:
            assert str(e).startswith("from_bytes: ")
            continue
        assert ((frames.choice_indices >= 0) & (frames.choice_indices <= 315)).all()
        for name in ("pokemon", "active", "hp"):
            assert np.isfinite(getattr(frames, name)).all(), name
        assert np.array_equal(raw.k, frames.k)
