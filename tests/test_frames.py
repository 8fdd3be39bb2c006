"""BattleFrames and EncodedBattleFrames: targets, raw replay, buffer rules and
the errors of bad records."""

import numpy as np
import pytest
from battles import battle, pokemon, side
from records import Update, write_record

import zodizadive

TARGETS = [
    ("k", np.uint8, (2, 1)),
    ("iterations", np.uint32, (1,)),
    ("empirical_policies", np.float32, (2, 9)),
    ("nash_policies", np.float32, (2, 9)),
    ("empirical_value", np.float32, (1,)),
    ("nash_value", np.float32, (1,)),
    ("score", np.float32, (1,)),
    ("played", np.uint8, (2,)),
    ("mask", np.bool_, (2, 9)),
]
RAW = [
    ("battle", np.uint8, (384,)),
    ("durations", np.uint8, (8,)),
    ("result", np.uint8, (1,)),
    ("choices", np.uint8, (2, 9)),
]
ENCODED = [
    ("pokemon", np.float32, (2, 6, 198)),
    ("active", np.float32, (2, 1, 229)),
    ("hp", np.float32, (2, 6, 1)),
    ("choice_indices", np.int64, (2, 9)),
]
CLASSES = [(zodizadive.BattleFrames, TARGETS + RAW), (zodizadive.EncodedBattleFrames, TARGETS + ENCODED)]


def start_battle():
    """Two healthy three-member parties; p1's active knows Pound and Surf."""
    p1 = side([pokemon(143, moves=[(1, 35), (57, 15)]), pokemon(1), pokemon(151)])
    p2 = side([pokemon(65, moves=[(94, 10)]), pokemon(113)])
    return battle(p1, p2)


def arrays(obj, layout):
    return {name: getattr(obj, name) for name, _, _ in layout}


@pytest.mark.parametrize("cls,layout", CLASSES)
def test_new_buffer_shapes_identity_and_zeros(cls, layout):
    frames = cls(4)
    assert frames.size == 4
    for name, dtype, shape in layout:
        a = getattr(frames, name)
        assert a.dtype == dtype and a.shape == (4, *shape), name
        assert a.flags.c_contiguous and not a.any(), name
        assert getattr(frames, name) is a, name
    with pytest.raises(AttributeError):
        frames.size = 3
    with pytest.raises(AttributeError):
        frames.k = np.zeros((4, 2, 1), np.uint8)
    with pytest.raises(AttributeError):
        frames.anything = 1
    with pytest.raises(TypeError):
        memoryview(frames)


def test_published_array_lists_are_the_buffers_own():
    """What a batch and the tests build on: (name, dtype, row shape) per array."""
    published = [(n, np.dtype(d), s) for n, d, s in zodizadive.target_arrays + zodizadive.encoded_arrays]
    assert published == [(n, np.dtype(d), s) for n, d, s in TARGETS + ENCODED]


@pytest.mark.parametrize("cls,layout", CLASSES)
def test_arrays_are_shared_and_outlive_the_buffer(cls, layout):
    frames = cls.from_bytes(write_record(start_battle(), 1, [Update(iterations=7)]), 2)
    held = arrays(frames, layout)
    held["iterations"][1, 0] = 99
    assert frames.iterations[1, 0] == 99
    del frames
    assert held["iterations"][:, 0].tolist() == [7, 99]
    assert held["score"][0, 0] == 1.0


@pytest.mark.parametrize("cls", [zodizadive.BattleFrames, zodizadive.EncodedBattleFrames])
def test_arguments_by_position_only(cls):
    cls(4)
    for bad in [
        lambda: cls(arg0=4),
        lambda: cls(-1),
        lambda: cls(2.0),
        lambda: cls.from_bytes(bytearray(write_record()), 1),
        lambda: cls.from_bytes(write_record(), -1),
    ]:
        with pytest.raises(TypeError):
            bad()


def test_target_row():
    updates = [
        Update(
            c1=5,
            c2=5,
            iterations=123456,
            empirical_value=65535,
            nash_value=0,
            empirical=([65535, 0], [1, 2, 3]),
            nash=([32768, 32767], [4, 5, 6]),
        ),
        Update(
            iterations=1, empirical_value=32768, nash_value=1, empirical=([7] * 9, [9]), nash=([8] * 9, [10])
        ),
    ]
    frames = zodizadive.BattleFrames.from_bytes(write_record(start_battle(), 2, updates), 3)
    assert frames.k[:, :, 0].tolist() == [[2, 3], [9, 1], [0, 0]]
    assert frames.iterations[:, 0].tolist() == [123456, 1, 0]
    q = np.float32(65535)
    e, n = frames.empirical_policies, frames.nash_policies
    assert e[0, 0, 0] == 1.0 and n[0, 0, 0] == np.float32(32768) / q
    assert (e[0, 0, 2:] == 0).all() and (e[0, 1, 3:] == 0).all()
    assert e[0, 1, :3].tolist() == (np.float32([1, 2, 3]) / q).tolist()
    assert (e[1, 0] == np.float32(7) / q).all() and n[1, 1, 0] == np.float32(10) / q
    assert frames.empirical_value[:, 0].tolist() == [1.0, np.float32(32768) / q, 0.0]
    assert frames.nash_value[:, 0].tolist() == [0.0, np.float32(1) / q, 0.0]
    assert frames.score[:, 0].tolist() == [0.0, 0.0, 0.0]  # player 1 lost; row 2 unwritten


@pytest.mark.parametrize(
    "result,score", [(1, 1.0), (2, 0.0), (3, 0.5), (0, 0.5), (0x0C, 0.5), (0x51, 1.0), (0x92, 0.0)]
)
@pytest.mark.parametrize("cls", [zodizadive.BattleFrames, zodizadive.EncodedBattleFrames])
def test_score_by_result_type(cls, result, score):
    frames = cls.from_bytes(write_record(start_battle(), result, [Update()] * 3), 4)
    assert frames.score[:, 0].tolist() == [score] * 3 + [0.0]


def test_first_row_is_the_starting_battle():
    start = start_battle()
    frames = zodizadive.BattleFrames.from_bytes(write_record(start, 0, [Update(), Update()]), 2)
    assert bytes(frames.battle[0]) == start
    assert not frames.durations[0].any()
    assert frames.result[0, 0] == 0x50
    # 0x50: both choose a move; the bench switches come first, then the moves.
    assert frames.choices[0, 0].tolist() == [10, 14, 5, 9, 0, 0, 0, 0, 0]
    assert frames.choices[0, 1].tolist() == [10, 5, 0, 0, 0, 0, 0, 0, 0]


@pytest.mark.parametrize("cls,layout", CLASSES)
def test_zero_updates_and_rows_past_the_updates(cls, layout):
    empty = cls.from_bytes(write_record(start_battle(), 1, []), 3)
    assert not any(a.any() for a in arrays(empty, layout).values())
    frames = cls.from_bytes(write_record(start_battle(), 1, [Update()] * 3), 5)
    for name, a in arrays(frames, layout).items():
        assert not a[3:].any(), name
        assert a[:3].any() or name in ("durations", "nash_value", "empirical_value", "iterations"), name


def bad_records():
    ok = write_record(start_battle(), 0, [Update()] * 3)
    overrun = write_record(start_battle(), 0, [Update()] * 2)
    overrun = overrun[:-1]
    overrun = (len(overrun)).to_bytes(4, "little") + overrun[4:]
    too_many = write_record(start_battle(), 0, [Update(empirical=([1] * 10, [1]), nash=([1] * 10, [1]))])
    return [
        ("capacity", ok, 2, ["3", "2"]),
        ("shorter than its size", ok[:-5], 3, [str(len(ok)), str(len(ok) - 5)]),
        ("overrun", overrun, 3, ["overruns"]),
        ("size below the fixed part", (390).to_bytes(4, "little") + ok[4:], 3, ["390"]),
        ("header cut", ok[:3], 3, []),
        ("count above 9", too_many, 3, ["10"]),
    ]


@pytest.mark.parametrize("cls", [zodizadive.BattleFrames, zodizadive.EncodedBattleFrames])
@pytest.mark.parametrize(
    "name,data,capacity,numbers", bad_records(), ids=lambda x: x if isinstance(x, str) else ""
)
def test_bad_records_raise(cls, name, data, capacity, numbers):
    with pytest.raises(RuntimeError) as info:
        cls.from_bytes(data, capacity)
    message = str(info.value)
    assert message.startswith("from_bytes: "), message
    for number in numbers:
        assert number in message, message


def test_record_longer_than_its_size_field_reads_only_the_record():
    record = write_record(start_battle(), 1, [Update(), Update()])
    frames = zodizadive.BattleFrames.from_bytes(record + bytes([0x88] * 40), 3)
    assert frames.k[:, 0, 0].tolist() == [1, 1, 0]


def test_clear_stops_at_a_read_only_array():
    frames = zodizadive.EncodedBattleFrames.from_bytes(
        write_record(start_battle(), 1, [Update(iterations=5, empirical_value=9, nash_value=9)]), 1
    )
    frames.score.flags.writeable = False
    with pytest.raises(ValueError, match="^array is not writeable$"):
        frames.clear()
    for name in ("k", "iterations", "empirical_policies", "nash_policies", "empirical_value", "nash_value"):
        assert not getattr(frames, name).any(), name
    assert frames.score[0, 0] == 1.0 and frames.pokemon.any()

    frames.score.flags.writeable = True
    frames.hp.flags.writeable = False
    with pytest.raises(ValueError, match="^array is not writeable$"):
        frames.clear()
    # In the arrays' own order: those before hp cleared, those after untouched.
    assert not frames.pokemon.any() and not frames.active.any() and frames.choice_indices.any()
    frames.hp.flags.writeable = True
    frames.clear()
    assert not frames.hp.any()


@pytest.mark.filterwarnings("ignore:Setting the:DeprecationWarning")
def test_clear_after_an_array_is_reshaped_or_retyped_in_place():
    frames = zodizadive.EncodedBattleFrames.from_bytes(write_record(start_battle(), 1, [Update()]), 2)
    frames.pokemon.shape = (2 * 2 * 6 * 198,)
    frames.choice_indices.dtype = np.uint8
    frames.clear()
    assert not frames.pokemon.any() and not frames.choice_indices.any()
