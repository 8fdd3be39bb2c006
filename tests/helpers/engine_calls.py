"""The engine's shared library through ctypes, to check replays step by step
independently of the module."""

from __future__ import annotations

import ctypes
import os

import zodizadive

_lib = None


def library_path() -> str:
    """The engine's shared library, installed beside the module in a directory
    of its own."""
    return os.path.join(os.path.dirname(zodizadive.__file__), "zodizadive.libs", "libgen1engine.so")


def lib():
    global _lib
    if _lib is None:
        _lib = ctypes.CDLL(library_path())
        _lib.pkmn_gen1_battle_options_chance_durations.restype = ctypes.c_void_p
        _lib.pkmn_gen1_battle_update.restype = ctypes.c_uint8
        _lib.pkmn_gen1_battle_update.argtypes = [
            ctypes.c_char_p,
            ctypes.c_uint8,
            ctypes.c_uint8,
            ctypes.c_void_p,
        ]
        _lib.pkmn_gen1_battle_choices.restype = ctypes.c_uint8
        _lib.pkmn_gen1_battle_choices.argtypes = [
            ctypes.c_char_p,
            ctypes.c_uint8,
            ctypes.c_uint8,
            ctypes.c_char_p,
            ctypes.c_size_t,
        ]
    return _lib


def update(battle: bytes, durations: bytes, c1: int, c2: int):
    """(battle, durations, result) after one update from the given state."""
    options = ctypes.create_string_buffer(128)
    address = lib().pkmn_gen1_battle_options_chance_durations(options)
    ctypes.memmove(address, durations, 8)
    lib().pkmn_gen1_battle_options_set(options, None, None, None)
    buffer = ctypes.create_string_buffer(bytes(battle), 384)
    result = lib().pkmn_gen1_battle_update(buffer, c1, c2, options)
    return buffer.raw, ctypes.string_at(address, 8), result


def choices(battle: bytes, player: int, request: int) -> list[int]:
    out = ctypes.create_string_buffer(9)
    n = lib().pkmn_gen1_battle_choices(bytes(battle), player, request, out, 9)
    return list(out.raw[:n])
