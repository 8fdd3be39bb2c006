#pragma once

// A live battle's battle record, written as it is played: the starting
// state once, then one update per turn with the choices and the caller's
// statistics (uniform policies when none are given).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pkmn.h"

namespace Live {

class Recorder {
 public:
  // start: the battle bytes where the record begins.
  explicit Recorder(const pkmn_gen1_battle &start);

  // One turn: both players' choice counts and choices, then each player's
  // policy as count fractions of 65535 (nullptr: uniform), used as both its
  // empirical and its Nash policy, and the position's value (one fraction
  // for both values).
  void add(const std::size_t k[2], pkmn_choice c1, pkmn_choice c2, const std::uint16_t *p1,
           const std::uint16_t *p2, std::uint16_t value, std::uint32_t iterations);

  std::size_t updates() const { return updates_; }
  // The whole record with the given final result byte.
  std::vector<std::uint8_t> bytes(pkmn_result result) const;

 private:
  std::vector<std::uint8_t> data_;
  std::size_t updates_ = 0;
};

// k fractions summing to exactly 65535, as even as they can be.
void uniform(std::size_t k, std::uint16_t *out);

}  // namespace Live
