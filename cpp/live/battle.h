#pragma once

// A battle being played: the engine's bytes and options, the result in
// force and both players' legal choices. It starts where a battle record
// starts (the leads sent out, chance durations zero), so every state it
// passes through is the state a replay of its record reaches.

#include <cstddef>
#include <cstdint>

#include "encode/frame.h"
#include "pkmn.h"
#include "pkmn/choices.h"
#include "pkmn_gen1_builder.h"

namespace Live {

// Why an update was refused; the battle is unchanged after any refusal.
enum class Refusal { none, finished, illegal1, illegal2, engine };

class Battle {
 public:
  // Throws std::runtime_error if the engine does not build the battle or
  // the leads' update does not ask both players for a move.
  Battle(const pkmn_gen1_team &p1, const pkmn_gen1_team &p2, std::uint64_t seed);
  // Random OU teams and the battle's own seed, all from seed.
  static Battle random(std::uint64_t seed);

  const pkmn_gen1_battle &state() const { return battle_; }
  const pkmn_gen1_chance_durations &durations() const {
    return *reinterpret_cast<const pkmn_gen1_chance_durations *>(options_.bytes);
  }
  pkmn_result result() const { return result_; }
  bool finished() const { return pkmn_result_type(result_) != PKMN_RESULT_NONE; }
  // Updates applied since the leads came out.
  std::uint32_t turn() const { return turn_; }
  const PKMN::Choices &choices(std::size_t player) const { return choices_[player]; }

  // Applies one update of two choice bytes. Both must be in their player's
  // legal list, and the battle unfinished; otherwise nothing changes.
  // Allocates nothing.
  Refusal update(pkmn_choice c1, pkmn_choice c2);
  // The update of the i1-th and i2-th legal choices, which the caller has
  // checked against the counts.
  Refusal update_index(std::size_t i1, std::size_t i2) { return update(choices_[0][i1], choices_[1][i2]); }

  // The encoded frame of the current state into a caller-owned row, every
  // element written.
  void encode(const Encode::Battle::Frame::Row &row) const;

 private:
  void list_choices();

  pkmn_gen1_battle battle_;
  pkmn_gen1_battle_options options_;
  pkmn_result result_ = 0;
  std::uint32_t turn_ = 0;
  PKMN::Choices choices_[2];
};

// +1 for a win of `player` (0 or 1), -1 for a loss, 0 otherwise.
float reward(pkmn_result result, std::size_t player);

}  // namespace Live
