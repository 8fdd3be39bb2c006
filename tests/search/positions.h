#pragma once
// Positions for the search tests: a battle between random OU teams after a
// number of updates chosen by one player kind for both sides.
#include <cstdint>
#include <cstring>

#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "search/rng.h"

struct Position {
  pkmn_gen1_battle battle;
  pkmn_result result;
};

template <class Player>
Position position(uint64_t seed, int turns) {
  pkmn_gen1_team t[2];
  uint64_t s = seed;
  pkmn_gen1_team_random_ou(&s, &t[0]);
  pkmn_gen1_team_random_ou(&s, &t[1]);
  Position p;
  pkmn_gen1_battle_build(&p.battle, &t[0], &t[1], seed);
  pkmn_gen1_battle_options o;
  std::memset(&o, 0, sizeof o);
  p.result = pkmn_gen1_battle_update(&p.battle, 0, 0, &o);
  search::Rng rng{seed};
  Player player;
  for (int i = 0; i < turns && pkmn_result_type(p.result) == 0; ++i) {
    const pkmn_choice c1 = player.choose(p.battle, p.result, 0, rng);
    const pkmn_choice c2 = player.choose(p.battle, p.result, 1, rng);
    pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
    p.result = pkmn_gen1_battle_update(&p.battle, c1, c2, &o);
  }
  return p;
}
