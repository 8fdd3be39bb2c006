#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/learnset_ou.h"

namespace Format {

// The OU format: the species a team may use and the moves each may carry.
// The generated learnset supplies the tables; this type only exposes them,
// and checks at compile time the shape that the team-building code relies on.
struct OU {
  static constexpr std::size_t species_count = 152;  // species 0 (none) .. 151
  static constexpr std::size_t move_count = 166;     // moves 0 (none) .. 165 (Struggle)
  static constexpr std::size_t max_pool_size = Learnset::OU::max_pool_size;
  static constexpr std::size_t team_size = 6;
  static constexpr std::size_t moves_per_member = 4;

  static constexpr const auto &legal_species = Learnset::OU::legal_species;
  static constexpr const auto &MOVE_POOL_SIZES = Learnset::OU::MOVE_POOL_SIZES;
  static constexpr const auto &MOVE_POOLS = Learnset::OU::MOVE_POOLS;

  static constexpr std::size_t legal_count = legal_species.size();

  static constexpr std::size_t total_pool_moves() {
    std::size_t n = 0;
    for (auto size : MOVE_POOL_SIZES) n += size;
    return n;
  }

  // A species has a pool exactly when it is legal, and legal species ascend.
  static constexpr bool legal_matches_pools() {
    std::size_t next = 0;
    for (std::size_t s = 0; s < species_count; ++s) {
      bool legal = next < legal_count && legal_species[next] == s;
      if (legal != (MOVE_POOL_SIZES[s] != 0)) return false;
      next += legal;
    }
    return next == legal_count;
  }

  // Each pool ascends strictly, holds moves 1..164 only, and ends in zeros.
  static constexpr bool pools_well_formed() {
    for (std::size_t s = 0; s < species_count; ++s) {
      const auto &pool = MOVE_POOLS[s];
      if (MOVE_POOL_SIZES[s] > max_pool_size) return false;
      for (std::size_t i = 0; i < max_pool_size; ++i) {
        if (i < MOVE_POOL_SIZES[s]) {
          if (pool[i] == 0 || pool[i] >= move_count - 1) return false;
          if (i > 0 && pool[i] <= pool[i - 1]) return false;
        } else if (pool[i] != 0) {
          return false;
        }
      }
    }
    return true;
  }
};

static_assert(OU::MOVE_POOL_SIZES.size() == OU::species_count && OU::MOVE_POOLS.size() == OU::species_count);
static_assert(OU::legal_matches_pools(), "legal species and non-empty pools disagree");
static_assert(OU::pools_well_formed(), "a move pool is not strictly ascending or not zero-padded");

// The figures the trajectory files are written against.
static_assert(OU::legal_count == 149);
static_assert(OU::max_pool_size == 42);
static_assert(OU::total_pool_moves() == 3600);
static_assert(OU::MOVE_POOL_SIZES[113] == 42 && OU::MOVE_POOL_SIZES[132] == 1);
static_assert(OU::MOVE_POOL_SIZES[0] == 0 && OU::MOVE_POOL_SIZES[150] == 0 && OU::MOVE_POOL_SIZES[151] == 0);

}  // namespace Format
