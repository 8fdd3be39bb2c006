#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "py/path.h"

namespace Py::Readers {
// Splits a battle data file into its records: a list of (record bytes, frame
// count) tuples in file order. Only each record's header is looked at.
pybind11::list read_battle_data(const Path &path);

// The same scan without the bodies: each record's offset and frame count,
// with read_battle_data's checks and messages. For the index, which needs
// nothing else.
std::vector<std::pair<std::uint64_t, std::uint16_t>> read_battle_headers(const Path &path);

// Walks one record's updates as every parser does; ValueError naming the
// fault unless the bytes are exactly one whole record.
void check_battle_record(const pybind11::bytes &record);
}  // namespace Py::Readers
