#pragma once

#include <array>
#include <cstdint>

namespace PKMN::Data {

// Stat-stage multipliers as (numerator, denominator), indexed by stage + 6.
// The Generation I ratios: 2/8 .. 8/2 rounded to the game's percentages.
constexpr std::array<std::array<std::uint8_t, 2>, 13> boosts{{
    {25, 100}, {28, 100}, {33, 100}, {40, 100}, {50, 100}, {66, 100}, {1, 1},
    {15, 10}, {2, 1}, {25, 10}, {3, 1}, {35, 10}, {4, 1},
}};

}  // namespace PKMN::Data
