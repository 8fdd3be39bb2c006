#pragma once

#include <cstdint>

#include "pkmn_splitmix.h"

namespace Live {

// The engine's companion generator: a seed names the same stream everywhere.
using Rng = pkmn::SplitMix;

// The seed of stream `index` under `seed`: distinct indices give unrelated streams.
inline std::uint64_t derive(std::uint64_t seed, std::uint64_t index) {
  Rng r{seed ^ (index * 0xD1B54A32D192ED03ULL)};
  r.next();
  return r.next();
}

}  // namespace Live
