#pragma once

// Teams for live battles: built from species and moves and checked against
// the OU format, or drawn at random from a seed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pkmn_gen1_builder.h"

namespace Live {

struct Member {
  int species = 0;
  std::vector<int> moves;
};

// The team of species at level 100 with trained defaults (every DV 15, full
// stat experience, 3 PP Ups). Throws std::invalid_argument naming the first
// fault (prefixed with `who`) when the team breaks the OU format: 1 to 6
// members, distinct legal species, 1 to 4 distinct moves from each species'
// pool.
pkmn_gen1_team build_team(const std::vector<Member> &members, const std::string &who);

// A random OU team drawn from *seed (which it advances).
pkmn_gen1_team random_team(std::uint64_t &seed);

}  // namespace Live
