"""One checked engine update through the engine's shared library, installed
beside the module: the state after a record's last update, which no frame
holds."""

from __future__ import annotations

import ctypes
import functools
import os

import zodizadive

RESULT_ERROR = 0x0C


@functools.cache
def _lib():
    path = os.path.join(os.path.dirname(zodizadive.__file__), "zodizadive.libs", "libgen1engine.so")
    lib = ctypes.CDLL(path)
    lib.pkmn_gen1_battle_options_chance_durations.restype = ctypes.c_void_p
    lib.pkmn_gen1_battle_options_chance_durations.argtypes = [ctypes.c_void_p]
    lib.pkmn_gen1_battle_options_set.argtypes = [ctypes.c_void_p] * 4
    lib.pkmn_gen1_battle_update.restype = ctypes.c_uint8
    lib.pkmn_gen1_battle_update.argtypes = [ctypes.c_char_p, ctypes.c_uint8, ctypes.c_uint8, ctypes.c_void_p]
    return lib


def update(battle: bytes, durations: bytes, c1: int, c2: int) -> tuple[bytes, int]:
    """(battle bytes, result byte) after one update; the engine refuses an
    illegal choice with the result 0x0C and the battle unchanged."""
    lib = _lib()
    options = ctypes.create_string_buffer(128)
    address = lib.pkmn_gen1_battle_options_chance_durations(options)
    ctypes.memmove(address, bytes(durations), 8)
    lib.pkmn_gen1_battle_options_set(options, None, None, None)
    buffer = ctypes.create_string_buffer(bytes(battle), 384)
    result = lib.pkmn_gen1_battle_update(buffer, c1, c2, options)
    return buffer.raw, result
