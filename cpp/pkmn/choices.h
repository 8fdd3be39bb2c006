#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace PKMN {

constexpr std::size_t max_choices = 9;

// One player's legal choice bytes, in the engine's order. Fixed capacity, so
// listing choices allocates nothing (it runs inside the sampler's workers).
struct Choices {
  std::array<std::uint8_t, max_choices> bytes{};
  std::size_t count = 0;

  std::size_t size() const { return count; }
  std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
  const std::uint8_t *begin() const { return bytes.data(); }
  const std::uint8_t *end() const { return bytes.data() + count; }
};

// Both players' legal choices for the battle (384 bytes) under the result
// byte in force: player 1's list, then player 2's. Each holds 1 to 9 bytes.
std::pair<Choices, Choices> choices(const std::uint8_t *battle, std::uint8_t result);

}  // namespace PKMN
