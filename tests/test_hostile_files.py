"""Damaged battle data files found by fuzzing the reader."""

import struct
import tracemalloc

import pytest
from records import Update, write_record

import zodizadive


@pytest.mark.parametrize("claimed", [0xFFFFFFFF, 1 << 30])
def test_oversized_record_claim_is_refused_without_allocating_it(tmp_path, claimed):
    # A damaged header claiming gigabytes in a short file must not cost
    # gigabytes before the short read is noticed.
    path = tmp_path / "data.bin"
    path.write_bytes(write_record(updates=[Update()]) + struct.pack("<IH", claimed, 1) + bytes(600))
    tracemalloc.start()
    try:
        with pytest.raises(RuntimeError) as e:
            zodizadive.read_battle_data(str(path))
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert str(e.value) == "read_battle_data: bad battle buffer read"
    assert peak < 16 << 20
