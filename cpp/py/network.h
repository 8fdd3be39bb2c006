#pragma once

// The native network evaluator, for Python: a weight file's forward pass
// over a batch of encoded frames into an OutputBuffer.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>

#include "network/network.h"
#include "py/array.h"
#include "py/output_buffer.h"

namespace Py::Battle {

struct ZODIZADIVE_HIDDEN NetworkEvaluator {
  NetworkEvaluator(const std::string &path, std::size_t batch);
  // Every row of `frames` (anything with the arrays of EncodedBattleFrames:
  // pokemon, active, hp, choice_indices, k) into the same rows of `out`,
  // with the interpreter lock released.
  void evaluate(const pybind11::object &frames, OutputBuffer &out);

  std::string path;
  std::unique_ptr<network::Evaluator> evaluator;
};

}  // namespace Py::Battle
