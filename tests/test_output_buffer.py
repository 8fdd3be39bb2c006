"""OutputBuffer: shapes, the cleared state, and clear's two errors."""

import numpy as np
import pytest

import zodizadive

NAMES = ["pokemon", "active_pokemon", "sides", "value", "logit", "policy_logit", "policy"]


def shapes(size, p=59, a=83):
    return {
        "pokemon": (size, 2, 5, p),
        "active_pokemon": (size, 2, 1, a),
        "sides": (size, 2, 1, a + 5 * p + 6),
        "value": (size, 1),
        "logit": (size, 2, 316),
        "policy_logit": (size, 2, 9),
        "policy": (size, 2, 9),
    }


def assert_cleared(buf):
    for name in NAMES:
        a = getattr(buf, name)
        if name == "logit":
            assert np.isneginf(a[:, :, 315]).all() and not a[:, :, :315].any()
        else:
            assert not a.any(), name


@pytest.mark.parametrize(
    "args,kwargs,dims",
    [
        ((4,), {}, (59, 83)),
        ((2, 10, 20), {}, (10, 20)),
        ((8,), {"active_out_dim": 10}, (59, 10)),
        ((), {"size": 3, "pokemon_out_dim": 1}, (1, 83)),
    ],
)
def test_shapes_and_cleared_on_construction(args, kwargs, dims):
    buf = zodizadive.OutputBuffer(*args, **kwargs)
    size = buf.size
    assert (buf.pokemon_out_dim, buf.active_out_dim) == dims
    for name, shape in shapes(size, *dims).items():
        a = getattr(buf, name)
        assert a.shape == shape and a.dtype == np.float32 and a.flags.c_contiguous, name
        assert getattr(buf, name) is a
    assert_cleared(buf)
    assert zodizadive.OutputBuffer(2, 10, 20).sides.shape == (2, 2, 1, 76)
    assert zodizadive.OutputBuffer(1).sides.shape[-1] == zodizadive.side_out_dim


def test_clear_restores_the_cleared_state_and_arrays_outlive_the_buffer():
    buf = zodizadive.OutputBuffer(3)
    for name in NAMES:
        getattr(buf, name)[...] = 2.5
    buf.clear()
    assert_cleared(buf)
    logit = buf.logit
    del buf
    assert np.isneginf(logit[:, :, 315]).all()
    with pytest.raises(AttributeError):
        zodizadive.OutputBuffer(1).logit = np.zeros((1, 2, 316), np.float32)
    with pytest.raises(TypeError):
        zodizadive.OutputBuffer(-1)


def test_size_zero():
    buf = zodizadive.OutputBuffer(0)
    buf.clear()
    assert all(getattr(buf, n).shape[0] == 0 for n in NAMES)


def test_read_only_array_stops_clear_there():
    buf = zodizadive.OutputBuffer(2)
    for name in NAMES:
        getattr(buf, name)[...] = 1
    buf.policy.flags.writeable = False
    with pytest.raises(ValueError, match="^array is not writeable$"):
        buf.clear()
    for name in NAMES[:-1]:
        assert not getattr(buf, name).any(), name  # logit's last column not yet set
    assert (buf.policy == 1).all()


@pytest.mark.filterwarnings("ignore:Setting the:DeprecationWarning")
def test_logit_reshaped_in_place():
    buf = zodizadive.OutputBuffer(2)
    buf.logit[...] = 1
    buf.logit.shape = (4, 316)
    with pytest.raises(ValueError) as info:
        buf.clear()
    assert str(info.value) == "array has incorrect number of dimensions: 2; expected 3"
    assert not buf.logit.any() and not buf.policy.any()
    # Another three-dimensional shape: the last column of every row and side,
    # and nothing outside the array.
    buf.logit.shape = (1, 4, 316)
    buf.clear()
    assert np.isneginf(buf.logit[:, :, 315]).all() and not buf.logit[:, :, :315].any()
    buf.logit.shape = (4, 1, 316)
    buf.clear()
    assert np.isneginf(buf.logit[:, :, 315]).all()
    buf.logit.shape = (2, 2, 316)
    buf.clear()
    assert_cleared(buf)
    # Retyped in place: still only the array's own bytes are written.
    buf.logit.dtype = np.uint8
    buf.clear()
    buf.logit.dtype = np.float32
    buf.clear()
    assert_cleared(buf)
