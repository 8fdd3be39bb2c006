#pragma once

// What the sampler's workers hand a row writer: the replayed state before
// the drawn turn, the turn's update, the battle's outcome and where the row
// came from.

#include <cstdint>

#include "pkmn.h"
#include "train/battle_record.h"

namespace Sampling {

// Where a row came from: the file's number, the record's place among the
// file's indexed records and the turn; -1 where not known.
struct Origin {
  std::int64_t file = -1, record = -1, turn = -1;
};

struct Drawn {
  const pkmn_gen1_battle &battle;
  const pkmn_gen1_chance_durations &durations;
  pkmn_result result;  // in force before the turn
  const Train::Battle::CompressedFrames::Update &update;
  std::uint8_t outcome;  // the record's result byte
  Origin origin;
};

}  // namespace Sampling
