"""Checked engine updates through the engine's shared library, installed
beside the module: the state after a record's last update, which no frame
holds, and, where the library has it, each update's event trace (what
happened, in order: moves, switches, misses, critical hits...)."""

from __future__ import annotations

import ctypes
import functools
import os

import zodizadive

RESULT_ERROR = 0x0C

# Event kinds and the causes of a lost action, as pkmn_gen1_trace.h numbers them.
SWITCH, MOVE, CANT_MOVE, MISS, CRIT, HITS, FAIL, CONFUSION = range(1, 9)
CANT_SLEEP, CANT_FROZEN, CANT_BOUND, CANT_FLINCH, CANT_DISABLED, CANT_PARALYSIS, CANT_RECHARGE, CANT_HAZE = (
    range(1, 9)
)
MAX_EVENTS = 16


class Event(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_uint8),
        ("player", ctypes.c_uint8),
        ("move", ctypes.c_uint8),
        ("reserved", ctypes.c_uint8),
        ("value", ctypes.c_uint16),
    ]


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


@functools.cache
def _traced():
    """The traced update, or None for an engine library without it (another
    library with the same C interface)."""
    function = getattr(_lib(), "pkmn_gen1_battle_update_traced", None)
    if function is not None:
        function.restype = ctypes.c_uint8
        function.argtypes = [
            ctypes.c_char_p,
            ctypes.c_uint8,
            ctypes.c_uint8,
            ctypes.c_void_p,
            ctypes.POINTER(Event),
            ctypes.c_size_t,
            ctypes.POINTER(ctypes.c_size_t),
        ]
    return function


def has_trace() -> bool:
    return _traced() is not None


def _options(durations: bytes):
    lib = _lib()
    options = ctypes.create_string_buffer(128)
    address = lib.pkmn_gen1_battle_options_chance_durations(options)
    ctypes.memmove(address, bytes(durations), 8)
    lib.pkmn_gen1_battle_options_set(options, None, None, None)
    return options


def update(battle: bytes, durations: bytes, c1: int, c2: int) -> tuple[bytes, int]:
    """(battle bytes, result byte) after one update; the engine refuses an
    illegal choice with the result 0x0C and the battle unchanged."""
    options = _options(durations)
    buffer = ctypes.create_string_buffer(bytes(battle), 384)
    result = _lib().pkmn_gen1_battle_update(buffer, c1, c2, options)
    return buffer.raw, result


def traced_update(
    battle: bytes, durations: bytes, c1: int, c2: int
) -> tuple[bytes, int, tuple[tuple[int, int, int, int], ...]]:
    """:func:`update` with its events as (kind, player, move, value); needs
    :func:`has_trace`."""
    options = _options(durations)
    buffer = ctypes.create_string_buffer(bytes(battle), 384)
    events = (Event * MAX_EVENTS)()
    count = ctypes.c_size_t(0)
    result = _traced()(buffer, c1, c2, options, events, MAX_EVENTS, ctypes.byref(count))
    shown = events[: min(count.value, MAX_EVENTS)]
    return buffer.raw, result, tuple((e.kind, e.player, e.move, e.value) for e in shown)
