#pragma once

#include <array>
#include <cstdint>

#include "pkmn_gen1_data.h"

namespace PKMN::Data {

// Stat-stage multipliers, numerator and denominator indexed by stage + 6:
// the engine's own table.
constexpr std::uint8_t stage_numerators[13] = PKMN_GEN1_STAGE_NUMERATORS;
constexpr std::uint8_t stage_denominators[13] = PKMN_GEN1_STAGE_DENOMINATORS;

}  // namespace PKMN::Data
