#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "py/path.h"

namespace Py::PKMN {
// Splits a battle data file into its records: a list of (record bytes, frame
// count) tuples in file order. Only each record's header is looked at.
pybind11::list read_battle_data(const Path &path);
}  // namespace Py::PKMN
