// The battle's generator: a 64-bit linear congruential generator whose seed
// is the battle's rng field. Every random decision draws from it, in the
// order the game makes them (the list is in pkmn.h).
#pragma once
#include <cstdint>

namespace gen1 {

struct Random {
  uint64_t seed;
  // The upper 32 bits of the next seed.
  uint32_t next() {
    seed = seed * 0x5D588B656C078965ull + 0x269EC3ull;
    return uint32_t(seed >> 32);
  }
  // A number in 0..n-1.
  uint32_t range(uint32_t n) { return uint32_t((uint64_t(next()) * n) >> 32); }
  // A chance of p in q.
  bool chance(uint32_t p, uint32_t q) { return range(q) < p; }
};

}  // namespace gen1
