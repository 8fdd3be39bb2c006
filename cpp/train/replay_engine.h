#pragma once

// The engine stepped through a record's turns: the one replay loop of the
// module, used by the frame buffers' whole-record replay and the sampler's
// replay to a drawn turn. Records are replayed with the trusted update
// (pkmn_gen1_replay.h): their choices are the ones the engine listed when
// the record was written, and the update without the legality re-check gives
// the same state for every such choice.

#include <cstring>

#include "pkmn.h"
#include "pkmn_gen1_replay.h"
#include "train/battle_record.h"

namespace Train::Battle {

struct Replay {
  pkmn_gen1_battle battle;
  pkmn_gen1_battle_options options{};
  pkmn_result result = first_result;  // in force before the next update

  // From the record's starting battle bytes (battle_size of them).
  explicit Replay(const std::uint8_t *start) { restart(start); }
  // Not yet at any record: restart() before stepping.
  Replay() = default;

  void restart(const std::uint8_t *start) {
    static_assert(sizeof battle.bytes == battle_size);
    std::memcpy(battle.bytes, start, sizeof battle.bytes);
    options = {};
    result = first_result;
  }

  void step(pkmn_choice c1, pkmn_choice c2) {
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update_trusted(&battle, c1, c2, &options);
  }

  const pkmn_gen1_chance_durations &durations() {
    return *pkmn_gen1_battle_options_chance_durations(&options);
  }
};

}  // namespace Train::Battle
