/* A seeded generator for the programs that drive the engine: players,
 * tools, tests and benchmarks. It is splitmix64 (Steele, Lea and Flood,
 * 2014): the state advances by a fixed odd constant and each output is a
 * mix of it, so every seed, 0 included, gives a full-period stream. Not the
 * battle's own generator (that is the LCG in pkmn.h's rng field). Header
 * only, plain C, with a small C++ face. */
#ifndef PKMN_SPLITMIX_H
#define PKMN_SPLITMIX_H

#include <stdint.h>

/* The step the state advances by. */
#define PKMN_SPLITMIX_GAMMA 0x9E3779B97F4A7C15ULL

/* The output mix of one state. */
static inline uint64_t pkmn_splitmix_mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

/* The next 64-bit output; advances *state. */
static inline uint64_t pkmn_splitmix_next(uint64_t *state) {
  return pkmn_splitmix_mix(*state += PKMN_SPLITMIX_GAMMA);
}

/* A number in 0..n-1 from the upper 32 bits of one output (0 for n = 0). */
static inline uint32_t pkmn_splitmix_below(uint64_t *state, uint32_t n) {
  return (uint32_t)(((pkmn_splitmix_next(state) >> 32) * n) >> 32);
}

/* A double in [0, 1) from the upper 53 bits of one output. */
static inline double pkmn_splitmix_unit(uint64_t *state) {
  return (double)(pkmn_splitmix_next(state) >> 11) * (1.0 / 9007199254740992.0);
}

#ifdef __cplusplus
namespace pkmn {
struct SplitMix {
  uint64_t s;
  uint64_t next() { return pkmn_splitmix_next(&s); }
  uint32_t below(uint32_t n) { return pkmn_splitmix_below(&s, n); }
  double unit() { return pkmn_splitmix_unit(&s); }
};
}  // namespace pkmn
#endif

#endif /* PKMN_SPLITMIX_H */
