#pragma once

// Random battles for the builder, soak and fuzz tests: battle-byte accessors
// and random team makers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "pkmn.h"
#include "pkmn_bytes.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_splitmix.h"

namespace rb {

using Rng = pkmn::SplitMix;

constexpr size_t SIDE = 184, ACTIVE = 144, ORDER = 176;

inline uint16_t get16(const uint8_t *p) { return pkmn_load16(p); }
inline uint64_t get64(const uint8_t *p) { return pkmn_load64(p); }
inline const uint8_t *side(const pkmn_gen1_battle &b, int p) { return b.bytes + p * SIDE; }
inline const uint8_t *member(const pkmn_gen1_battle &b, int p, int i) { return side(b, p) + i * 24; }

// A team beyond the OU pools: any species, any moves 1..164, random level,
// DVs, stat experience and PP Ups, so the soak reaches every move.
inline pkmn_gen1_team wild_team(Rng &rng) {
  pkmn_gen1_team t;
  std::memset(&t, 0, sizeof t);
  t.size = static_cast<uint8_t>(1 + rng.below(6));
  for (int i = 0; i < t.size; ++i) {
    pkmn_gen1_member m;
    uint8_t moves[4] = {0, 0, 0, 0};
    const uint32_t n = 1 + rng.below(4);
    for (uint32_t k = 0; k < n;) {
      const uint8_t mv = static_cast<uint8_t>(1 + rng.below(164));
      bool dup = false;
      for (uint32_t j = 0; j < k; ++j) dup |= moves[j] == mv;
      if (!dup) moves[k++] = mv;
    }
    pkmn_gen1_member_init(&m, static_cast<uint8_t>(1 + rng.below(151)),
                          static_cast<uint8_t>(1 + rng.below(100)), moves);
    for (auto &dv : m.dvs) dv = static_cast<uint8_t>(rng.below(16));
    for (auto &e : m.stat_exp) e = static_cast<uint16_t>(rng.below(65536));
    m.pp_ups = static_cast<uint8_t>(rng.below(4));
    if (pkmn_gen1_member_build(&m, &t.members[i]) != PKMN_GEN1_BUILD_OK) std::abort();
  }
  return t;
}

inline pkmn_gen1_team ou_team(Rng &rng) {
  pkmn_gen1_team t;
  uint64_t seed = rng.next();
  if (pkmn_gen1_team_random_ou(&seed, &t) != PKMN_GEN1_BUILD_OK) std::abort();
  return t;
}

}  // namespace rb
