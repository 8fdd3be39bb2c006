#pragma once

// The native network evaluator, for Python: a weight file's forward pass
// over a batch of encoded frames into an OutputBuffer.

#include <pybind11/pybind11.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "network/network.h"
#include "py/array.h"
#include "py/live.h"
#include "py/output_buffer.h"

namespace Py::Battle {

struct ZODIZADIVE_HIDDEN NetworkEvaluator {
  NetworkEvaluator(const std::string &path, std::size_t batch);
  // Every row of `frames` (anything with the arrays of EncodedBattleFrames:
  // pokemon, active, hp, choice_indices, k) into the same rows of `out`,
  // with the interpreter lock released.
  void evaluate(const pybind11::object &frames, OutputBuffer &out);
  // One live battle the way the search's network leaf sees it: player 1's
  // expected score and a [2, 9] float32 array of each player's policy over
  // its legal choices, zero past them.
  pybind11::tuple evaluate_battle(const Live::LiveBattle &battle);

  std::string path;
  std::unique_ptr<network::Evaluator> evaluator;
  // The evaluator's scratch serves one call at a time; evaluate releases
  // the interpreter lock, so a second thread is refused rather than let in.
  std::atomic<bool> busy{false};
};

}  // namespace Py::Battle
