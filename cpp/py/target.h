#pragma once

// Training targets of a buffer of frames, one row per frame: the turn's
// search statistics and the battle's final score. The base of both frame
// buffers.

#include <cstddef>
#include <cstdint>

#include "encode/frame_schema.h"
#include "py/columns.h"
#include "train/battle_record.h"

namespace Py::Battle {

using Update = Train::Battle::CompressedFrames::Update;

// 1.0 when player 1 won, 0.0 when it lost, 0.5 otherwise (unfinished, draw, failed).
float score(std::uint8_t result);

using TargetRows = Encode::Schema::Rows<Encode::Battle::Columns::targets>;

struct ZODIZADIVE_HIDDEN Target {
  std::size_t size;
  Columns<Encode::Battle::Columns::targets> target;

  // Allocates the arrays; their contents are set by the owner's constructor.
  explicit Target(std::size_t size);

  void clear() { target.clear(); }

  // Row i from update u with record score s, through arrays captured with
  // take() (see Columns::rows). Allocates nothing and touches no Python
  // object, so worker threads may write disjoint rows. A row at or past size
  // raises std::out_of_range before anything is written.
  // played[p] is the place of player p's choice in its legal list (255: not in it).
  static void write(const TargetRows &rows, std::size_t i, const Update &u, float s,
                    const std::uint8_t played[2]);
  // The places of the update's choices in the legal lists of the battle before it.
  static void played_places(const std::uint8_t *battle, std::uint8_t result, const Update &u,
                            std::uint8_t played[2]);
};

}  // namespace Py::Battle
