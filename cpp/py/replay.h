#pragma once

// The replay shared by both frame buffers: parse a record, then step the
// engine through its updates, handing each state to a row writer first.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "pkmn.h"
#include "pkmn_gen1_replay.h"
#include "py/target.h"
#include "train/battle_record.h"

namespace Py::Battle {

// The record inside a bytes object, parsed; errors name the caller.
Train::Battle::CompressedFrames parse_record(const pybind11::bytes &data, std::size_t capacity,
                                             const char *caller);

// Calls row(i, battle, durations, result, update, score) for every update i
// of the record, with the state before that update, then applies the update.
template <typename Row>
void replay(const Train::Battle::CompressedFrames &record, Row &&row) {
  pkmn_gen1_battle battle;
  static_assert(sizeof(battle.bytes) == Train::Battle::battle_size);
  std::copy(record.battle.begin(), record.battle.end(), battle.bytes);
  pkmn_gen1_battle_options options{};
  const pkmn_gen1_chance_durations *durations =
      pkmn_gen1_battle_options_chance_durations(&options);
  const float s = score(record.result);
  pkmn_result result = Train::Battle::first_result;
  for (std::size_t i = 0; i < record.updates.size(); ++i) {
    const Update &u = record.updates[i];
    row(i, battle, *durations, result, u, s);
    pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update_trusted(&battle, u.players[0].choice, u.players[1].choice,
                                             &options);
  }
}

}  // namespace Py::Battle
