#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "py/array.h"
#include "py/path.h"
#include "sampling/kept_states.h"

namespace Py::Readers {

// Where each record of each indexed battle data file begins, and its frame
// count: path -> list of (offset, frame count) tuples. The lists are handed
// to Python as they are, so Python may edit them; sample() reads them afresh.
struct ZODIZADIVE_HIDDEN SampleIndexer {
  std::unordered_map<std::string, pybind11::list> map;
  // The indexed paths in the order first indexed: a sampled row's file is
  // its place here, so the order is published (paths()) and kept by prune.
  std::vector<std::string> order;
  // Engine states kept for the sampler between calls; a cache, so kept even
  // through a const indexer.
  mutable Sampling::StateCache states;

  // Each entry as the samplers last converted it, reused while the entry
  // holds the very same elements, each then an exact tuple of two exact ints
  // (so none can have changed): converting costs tens of nanoseconds a
  // record on every call, comparing a pointer one.
  struct Converted {
    pybind11::tuple elements;
    std::shared_ptr<const std::vector<std::int32_t>> offsets, frames;
  };
  mutable std::unordered_map<std::string, Converted> converted;

  // Offsets are signed 32-bit, so larger files are refused.
  static constexpr std::int64_t max_file_size = INT32_MAX;

  pybind11::list get(const Path &path);
  void prune(const std::vector<Path> &paths);
  std::uint64_t size() const { return map.size(); }
  pybind11::list paths() const;

  // Keeps an engine state every `every` turns of the records sampled (0:
  // none), within max_bytes in all; drops the states kept so far.
  void keep_states(std::uint32_t every, std::uint64_t max_bytes) { states.reset(every, max_bytes); }
  // Bytes reserved for kept states.
  std::uint64_t state_bytes() const { return states.used; }
};

}  // namespace Py::Readers
