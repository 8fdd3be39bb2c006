#pragma once

// Training targets of a buffer of frames, one row per frame: the turn's
// search statistics and the battle's final score. The base of both frame
// buffers.

#include <cstddef>
#include <cstdint>

#include "py/array.h"
#include "train/battle_record.h"

namespace Py::Battle {

using Update = Train::Battle::CompressedFrames::Update;

// 1.0 when player 1 won, 0.0 when it lost, 0.5 otherwise (unfinished, draw, failed).
float score(std::uint8_t result);

struct ZODIZADIVE_HIDDEN Target {
  std::size_t size;
  Array<std::uint8_t> k;            // [size, 2, 1]
  Array<std::uint32_t> iterations;  // [size, 1]
  Array<float> empirical_policies;  // [size, 2, 9]
  Array<float> nash_policies;       // [size, 2, 9]
  Array<float> empirical_value;     // [size, 1]
  Array<float> nash_value;          // [size, 1]
  Array<float> score;               // [size, 1]

  // Allocates the arrays; their contents are set by the owner's constructor.
  explicit Target(std::size_t size);

  void clear();

  // The arrays' memory, captured on the calling thread for writers that run
  // elsewhere (see Raw).
  struct Rows {
    std::size_t size;
    Raw<std::uint8_t> k;
    Raw<std::uint32_t> iterations;
    Raw<float> empirical_policies, nash_policies, empirical_value, nash_value, score;
  };
  Rows rows();

  // Row i from update u with record score s. Every array but score is taken
  // before any is written, score just before its entry. The Rows form
  // allocates nothing and touches no Python object, so worker threads may
  // write disjoint rows. A row at or past size raises std::out_of_range
  // before anything is written.
  void write(std::size_t i, const Update &u, float s) { write(rows(), i, u, s); }
  static void write(const Rows &rows, std::size_t i, const Update &u, float s);
};

}  // namespace Py::Battle
