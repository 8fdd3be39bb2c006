#pragma once

// Raw frames of one replayed record: per turn the battle bytes, chance
// durations, result byte in force and both legal-choice lists, beside the
// turn's training targets.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "py/target.h"

namespace Py::Battle {

struct ZODIZADIVE_HIDDEN Frames : Target {
  Array<std::uint8_t> battle;     // [size, 384]
  Array<std::uint8_t> durations;  // [size, 8]
  Array<std::uint8_t> result;     // [size, 1]
  Array<std::uint8_t> choices;    // [size, 2, 9]

  explicit Frames(std::size_t size);

  // A new buffer of size rows filled from one whole record. Raises
  // RuntimeError for a malformed record or one with more updates than size.
  static Frames from_bytes(const pybind11::bytes &data, std::size_t size);
  void uncompress_from_bytes(const pybind11::bytes &data);
};

}  // namespace Py::Battle
