/*
 * Runs a battle on the engine while keeping the result byte and both choice lists in step with it.
 * Construction plays the opening update and then lists the first choices; each later update checks
 * against those lists, advances the engine and lists again. Encoding and rewards read the state
 * this leaves behind.
 */
#include "live/battle.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "live/rng.h"
#include "live/team.h"

namespace Live {

Battle::Battle(const pkmn_gen1_team &p1, const pkmn_gen1_team &p2, std::uint64_t seed) {
  if (int err = pkmn_gen1_battle_build(&battle_, &p1, &p2, seed)) {
    throw std::runtime_error(std::string("building the battle: ") + pkmn_gen1_build_error(err));
  }
  std::memset(options_.bytes, 0, sizeof options_.bytes);
  pkmn_gen1_battle_options_set(&options_, nullptr, nullptr, nullptr);
  result_ = pkmn_gen1_battle_update(&battle_, 0, 0, &options_);
  if (result_ != 0x50) {
    throw std::runtime_error("the leads' update gave result byte " + std::to_string(result_) +
                             ", not a move request for both players");
  }
  // A record's replay starts with zero durations; so does the live battle.
  std::memset(options_.bytes, 0, sizeof options_.bytes);
  list_choices();
}

Battle Battle::random(std::uint64_t seed) {
  // The draw order is part of what a seed means: first player one's team, then player two's, then
  // the battle seed. Reordering the draws would give a different battle for the same seed.
  Rng rng{seed};
  std::uint64_t s1 = rng.next(), s2 = rng.next();
  const pkmn_gen1_team p1 = random_team(s1), p2 = random_team(s2);
  return Battle(p1, p2, rng.next());
}

// Reads both battle_ and result_, so it must run after each accepted change to them; otherwise
// update would check against the previous position's choices.
void Battle::list_choices() {
  const auto lists = PKMN::choices(battle_.bytes, result_);
  choices_[0] = lists.first;
  choices_[1] = lists.second;
}

Refusal Battle::update(pkmn_choice c1, pkmn_choice c2) {
  if (finished()) return Refusal::finished;
  const auto legal = [](const PKMN::Choices &list, pkmn_choice c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  if (!legal(choices_[0], c1)) return Refusal::illegal1;
  if (!legal(choices_[1], c2)) return Refusal::illegal2;
  // The engine leaves the battle as it was when it refuses; keep the
  // durations as they were too.
  const pkmn_gen1_battle_options before = options_;
  pkmn_gen1_battle_options_set(&options_, nullptr, nullptr, nullptr);
  const pkmn_result r = pkmn_gen1_battle_update(&battle_, c1, c2, &options_);
  if (pkmn_result_type(r) == PKMN_RESULT_ERROR) {
    options_ = before;
    return Refusal::engine;
  }
  result_ = r;
  ++turn_;
  list_choices();
  return Refusal::none;
}

void Battle::encode(const Encode::Battle::Frame::Row &row) const {
  const std::size_t limit[2] = {choices_[0].size(), choices_[1].size()};
  Encode::Battle::Frame::write(row, battle_, durations(), result_, limit);
}

// The result is from the first player's side, so a WIN gives player 0 +1 and player 1 -1. Ties,
// errors and unfinished battles all give 0, so 0 alone does not show that a battle has ended.
float reward(pkmn_result result, std::size_t player) {
  switch (pkmn_result_type(result)) {
    case PKMN_RESULT_WIN:
      return player == 0 ? 1.0f : -1.0f;
    case PKMN_RESULT_LOSE:
      return player == 0 ? -1.0f : 1.0f;
    default:
      return 0.0f;
  }
}

}  // namespace Live
