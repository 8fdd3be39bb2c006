#pragma once

// Battle records for the native tests: one battle between random OU teams
// with random legal choices and made-up search statistics, written as the
// record format lays it out, and the engine state before each of its turns.

#include <cstdint>
#include <cstring>
#include <vector>

#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "train/battle_record.h"

namespace Test {

struct Rng {
  std::uint64_t s;
  std::uint32_t below(std::uint32_t n) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return static_cast<std::uint32_t>(((s >> 32) * n) >> 32);
  }
};

inline void put(std::vector<std::uint8_t> &b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record of one battle between random OU teams with random legal choices.
inline std::vector<std::uint8_t> play(std::uint64_t seed) {
  pkmn_gen1_team teams[2];
  pkmn_gen1_team_random_ou(&seed, &teams[0]);
  pkmn_gen1_team_random_ou(&seed, &teams[1]);
  pkmn_gen1_battle battle;
  pkmn_gen1_battle_build(&battle, &teams[0], &teams[1], seed);
  pkmn_gen1_battle_options options{};
  pkmn_result result = pkmn_gen1_battle_update(&battle, 0, 0, &options);

  std::vector<std::uint8_t> out(391, 0);
  std::memcpy(out.data() + 6, battle.bytes, 384);
  Rng rng{seed | 1};
  unsigned turns = 0;
  for (; turns < 300 && pkmn_result_type(result) == 0; ++turns) {
    std::uint8_t lists[2][9];
    const std::uint8_t m = pkmn_gen1_battle_choices(&battle, 0, pkmn_result_p1(result), lists[0], 9);
    const std::uint8_t n = pkmn_gen1_battle_choices(&battle, 1, pkmn_result_p2(result), lists[1], 9);
    const std::uint8_t c1 = lists[0][rng.below(m)], c2 = lists[1][rng.below(n)];
    out.push_back(static_cast<std::uint8_t>((m - 1) | ((n - 1) << 4)));
    out.push_back(c1);
    out.push_back(c2);
    put(out, rng.below(1 << 20), 4);
    put(out, rng.below(65536), 2);
    put(out, rng.below(65536), 2);
    for (int block = 0; block < 4; ++block) {
      for (int j = 0; j < (block < 2 ? m : n); ++j) put(out, rng.below(65536), 2);
    }
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&battle, c1, c2, &options);
  }
  out[390] = result;
  const std::uint32_t size = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(size >> (8 * i));
  out[4] = static_cast<std::uint8_t>(turns), out[5] = static_cast<std::uint8_t>(turns >> 8);
  return out;
}

struct State {
  pkmn_gen1_battle battle;
  pkmn_gen1_chance_durations durations;
  pkmn_result result;
};

// The state before every update, replayed as the sampler does.
inline std::vector<State> states(const Train::Battle::CompressedFrames &record) {
  std::vector<State> out;
  pkmn_gen1_battle battle;
  std::memcpy(battle.bytes, record.battle.data(), 384);
  pkmn_gen1_battle_options options{};
  pkmn_result result = 0x50;
  for (const auto &u : record.updates) {
    State s;
    s.battle = battle;
    std::memcpy(s.durations.bytes, pkmn_gen1_battle_options_chance_durations(&options), 8);
    s.result = result;
    out.push_back(s);
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&battle, u.players[0].choice, u.players[1].choice, &options);
  }
  return out;
}

}  // namespace Test
