#pragma once

#include <cstdint>

namespace Live {

// splitmix64: a seed names the same stream everywhere, and seeds derived
// for battle i and episode e never overlap in practice.
struct Rng {
  std::uint64_t state;

  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in 0..n-1 (n >= 1), by the upper bits' product.
  std::uint32_t below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
};

// The seed of stream `index` under `seed`: distinct indices give unrelated streams.
inline std::uint64_t derive(std::uint64_t seed, std::uint64_t index) {
  Rng r{seed ^ (index * 0xD1B54A32D192ED03ULL)};
  r.next();
  return r.next();
}

}  // namespace Live
