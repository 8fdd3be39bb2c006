#pragma once

// Little-endian, unaligned loads (engine bytes, battle records, trajectories),
// under the module's names; the loads themselves are the engine interface's.

#include <cstdint>

#include "pkmn_bytes.h"

namespace PKMN::Bytes {
inline std::uint16_t u16(const std::uint8_t *p) { return pkmn_load16(p); }
inline std::uint32_t u32(const std::uint8_t *p) { return pkmn_load32(p); }
inline std::uint64_t u64(const std::uint8_t *p) { return pkmn_load64(p); }
}  // namespace PKMN::Bytes
