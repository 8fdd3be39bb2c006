#pragma once

// A whole record into a frame buffer's rows, shared by both buffers: the
// record parsed from a bytes object, then the engine stepped through its
// updates (train/replay_engine.h), each state handed to a row writer first.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "pkmn.h"
#include "py/target.h"
#include "train/battle_record.h"
#include "train/replay_engine.h"

namespace Py::Battle {

// The record inside a bytes object, parsed; errors name the caller.
Train::Battle::CompressedFrames parse_record(const pybind11::bytes &data, std::size_t capacity,
                                             const char *caller);

// Calls row(i, battle, durations, result, update, score) for every update i
// of the record, with the state before that update, then applies the update.
template <typename Row>
void replay(const Train::Battle::CompressedFrames &record, Row &&row) {
  Train::Battle::Replay engine(record.battle.data());
  const float s = score(record.result);
  for (std::size_t i = 0; i < record.updates.size(); ++i) {
    const Update &u = record.updates[i];
    row(i, engine.battle, engine.durations(), engine.result, u, s);
    engine.step(u.players[0].choice, u.players[1].choice);
  }
}

}  // namespace Py::Battle
