#pragma once

// Raw frames of one replayed record: per turn the battle bytes, chance
// durations, result byte in force and both legal-choice lists, beside the
// turn's training targets.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "encode/frame_schema.h"
#include "py/columns.h"
#include "py/target.h"

namespace Py::Battle {

struct ZODIZADIVE_HIDDEN Frames : Target {
  Columns<Encode::Battle::Columns::raw> state;

  explicit Frames(std::size_t size);

  // A new buffer of size rows filled from one whole record. Raises
  // RuntimeError for a malformed record or one with more updates than size.
  static Frames from_bytes(const pybind11::bytes &data, std::size_t size);
  void uncompress_from_bytes(const pybind11::bytes &data);
};

}  // namespace Py::Battle
