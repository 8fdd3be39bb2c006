"""Every array the module makes for Python starts on a 64-byte boundary (XLA
takes a DLPack tensor without a copy only then), whatever the row count."""

import numpy
import pytest

import zodizadive


def arrays(obj):
    return {name: a for name in dir(obj) if isinstance(a := getattr(obj, name), numpy.ndarray)}


MAKERS = {
    "BattleFrames": zodizadive.BattleFrames,
    "EncodedBattleFrames": zodizadive.EncodedBattleFrames,
    "BuildTrajectories": zodizadive.BuildTrajectories,
    "OutputBuffer": lambda n: zodizadive.OutputBuffer(n, 8, 8),
    "BattleStepper": lambda n: zodizadive.BattleStepper(n, threads=1),
}


@pytest.mark.parametrize("kind", MAKERS)
def test_buffer_arrays_are_64_byte_aligned(kind):
    for n in (1, 3, 7):
        held = [MAKERS[kind](n) for _ in range(4)]  # several alive, so not one reused block
        for obj in held:
            found = arrays(obj)
            assert found, kind
            for name, a in found.items():
                assert a.ctypes.data % 64 == 0, (kind, n, name, a.ctypes.data % 64)


def test_a_live_battles_observation_is_64_byte_aligned():
    for name, a in zodizadive.LiveBattle.random(1).encode().items():
        assert a.ctypes.data % 64 == 0, name
