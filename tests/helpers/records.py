"""Builds battle records byte by byte for tests.

A record is: u32 size, u16 frame count, 384 battle bytes, u8 result, then one
update per turn: u8 counts (low nibble m-1, high nibble n-1), u8 p1 choice,
u8 p2 choice, u32 iterations, u16 empirical value, u16 nash value, then the
16-bit policies: p1 empirical (m), p1 nash (m), p2 empirical (n), p2 nash (n).
"""

from __future__ import annotations

import struct
from dataclasses import dataclass, field

BATTLE_SIZE = 384
MIN_RECORD = 6 + BATTLE_SIZE + 1


@dataclass
class Update:
    c1: int = 0
    c2: int = 0
    iterations: int = 0
    empirical_value: int = 0
    nash_value: int = 0
    # One list per player; their lengths give the counts m and n.
    empirical: tuple[list[int], list[int]] = field(default_factory=lambda: ([65535], [65535]))
    nash: tuple[list[int], list[int]] = field(default_factory=lambda: ([65535], [65535]))

    def encode(self) -> bytes:
        m, n = len(self.empirical[0]), len(self.empirical[1])
        assert len(self.nash[0]) == m and len(self.nash[1]) == n
        assert 1 <= m <= 16 and 1 <= n <= 16
        out = struct.pack(
            "<BBBIHH",
            (m - 1) | ((n - 1) << 4),
            self.c1,
            self.c2,
            self.iterations,
            self.empirical_value,
            self.nash_value,
        )
        for policy in (self.empirical[0], self.nash[0], self.empirical[1], self.nash[1]):
            out += struct.pack(f"<{len(policy)}H", *policy)
        return out


def write_record(
    battle: bytes = bytes(BATTLE_SIZE),
    result: int = 0,
    updates=(),
    frame_count: int | None = None,
    size: int | None = None,
) -> bytes:
    """One record. frame_count defaults to len(updates), size to the true length;
    both can be overridden to build malformed records."""
    assert len(battle) == BATTLE_SIZE
    body = (
        bytes(battle) + bytes([result]) + b"".join(u if isinstance(u, bytes) else u.encode() for u in updates)
    )
    length = 6 + len(body)
    return (
        struct.pack(
            "<IH", length if size is None else size, len(updates) if frame_count is None else frame_count
        )
        + body
    )
