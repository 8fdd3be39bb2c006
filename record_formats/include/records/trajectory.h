#pragma once

// Team-building trajectory format: one team built action by action, as a
// fixed 128-byte record, and the numbering of its actions.
//
//   0    u8   kind (0: a team built from nothing, the only kind read)
//   1    u8   score x 2 (0, 1 or 2)
//   2    u16  value x 65535
//   4    31 steps of 4 bytes: u16 action, u16 weight x 65535 (0: not scored)
//
// All little-endian, unaligned. Steps past the last one taken are zero.

#include <array>
#include <cstddef>
#include <cstdint>

#include "pkmn_bytes.h"

namespace records::trajectory {

// Six species, four moves for each member, and the lead.
constexpr std::size_t step_count = 6 * (1 + 4) + 1;
constexpr std::size_t record_size = 4 + 4 * step_count;
static_assert(record_size == 128);
constexpr std::uint8_t no_team = 0;

struct Step {
  std::uint16_t action = 0;
  std::uint16_t policy = 0;  // weight x 65535; 0 marks a step that is not scored
};

struct Trajectory {
  std::uint8_t kind = no_team;
  std::uint8_t score = 0;   // score x 2
  std::uint16_t value = 0;  // value x 65535
  std::array<Step, step_count> steps{};

  // From record_size bytes; any bytes are a trajectory here, their checks
  // belong to whoever replays the actions.
  void read(const std::uint8_t *bytes) {
    kind = bytes[0];
    score = bytes[1];
    value = pkmn_load16(bytes + 2);
    for (std::size_t t = 0; t < steps.size(); ++t) {
      steps[t] = {pkmn_load16(bytes + 4 + 4 * t), pkmn_load16(bytes + 6 + 4 * t)};
    }
  }

  // To record_size bytes.
  void write(std::uint8_t *bytes) const {
    bytes[0] = kind;
    bytes[1] = score;
    pkmn_store16(bytes + 2, value);
    for (std::size_t t = 0; t < steps.size(); ++t) {
      pkmn_store16(bytes + 4 + 4 * t, steps[t].action);
      pkmn_store16(bytes + 6 + 4 * t, steps[t].policy);
    }
  }
};

// The action numbering, from the species' move pool sizes (entry s for
// species s; 0 for a species no team may use): each species with a pool, in
// ascending order, has its species action, then one action for each move of
// its pool, in pool order. Entry s of the result is the species action of s;
// its move at pool position k is that plus 1 + k. Usable at compile time.
template <typename Size, std::size_t N>
constexpr std::array<std::uint16_t, N> species_actions(const std::array<Size, N> &pool_sizes) {
  std::array<std::uint16_t, N> first{};
  std::size_t next = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (pool_sizes[s] == 0) continue;
    first[s] = static_cast<std::uint16_t>(next);
    next += 1 + static_cast<std::size_t>(pool_sizes[s]);
  }
  return first;
}

// The number of actions the same pools give.
template <typename Size, std::size_t N>
constexpr std::size_t action_count(const std::array<Size, N> &pool_sizes) {
  std::size_t n = 0;
  for (auto size : pool_sizes) n += size ? 1 + static_cast<std::size_t>(size) : 0;
  return n;
}

}  // namespace records::trajectory
