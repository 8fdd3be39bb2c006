#pragma once

// One whole frame: the Pokémon and Active vectors, HP fractions and legal
// choice indices of both players, written into rows the caller owns. The
// frame buffers and the live battles both encode through this, so a live
// observation and a replayed row agree by construction.

#include <cstddef>
#include <cstdint>

#include "encode/dims.h"
#include "encode/frame_schema.h"
#include "pkmn.h"

namespace Encode::Battle::Frame {

// One row of every array of Columns::frame.
using Row = Schema::Row<Columns::frame>;

// The frame of battle under the result byte in force, every element of the
// row written (it need not be clear). Player p's first limit[p] legal
// choices get their policy index, the other places the filler. Allocates
// nothing.
void write(const Row &row, const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
           pkmn_result result, const std::size_t limit[2]);

}  // namespace Encode::Battle::Frame
