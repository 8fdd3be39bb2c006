#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "encode/build.h"
#include "encode/build_tensorize.h"
#include "py/build_team.h"

namespace Py::Build {

// Tensorised team-building trajectories, one per row. The arrays are created
// once with `size` rows and handed to Python as they are.
// Hidden like the pybind11 types it holds.
struct __attribute__((visibility("hidden"))) Trajectories {
  using Record = Encode::Build::OUTrajectory;
  static constexpr std::size_t n_steps = Record::n_steps;
  static constexpr std::size_t width = Encode::Build::build_max_actions;

  std::uint64_t size;
  pybind11::array_t<std::int64_t> action;  // [size, n_steps, 1]
  pybind11::array_t<std::int64_t> mask;    // [size, n_steps, width]
  pybind11::array_t<float> policy;         // [size, n_steps, 1]
  pybind11::array_t<float> value;          // [size, 1]
  pybind11::array_t<float> score;          // [size, 1]
  pybind11::array_t<std::int64_t> start;   // [size, 1]
  pybind11::array_t<std::int64_t> end;     // [size, 1]

  explicit Trajectories(std::uint64_t size);

  // Zeroes every array; a read-only array stops it with "array is not writeable".
  void clear();
};

// Raw pointers to a buffer's arrays, taken with the interpreter lock held so
// that worker threads can write rows without touching a Python object. When
// an array cannot be written (read-only, or resized from Python since it was
// made), `unusable` says why and every write throws it.
struct TrajectoryRows {
  std::uint64_t size = 0;
  std::int64_t *action = nullptr;
  std::int64_t *mask = nullptr;
  float *policy = nullptr;
  float *value = nullptr;
  float *score = nullptr;
  std::int64_t *start = nullptr;
  std::int64_t *end = nullptr;
  const char *unusable = nullptr;

  static TrajectoryRows of(Trajectories &buffer);
  Encode::Build::Row row(std::uint64_t r) const;
  void write(std::uint64_t r, const Trajectories::Record &record) const;
};

}  // namespace Py::Build

namespace Py::PKMN {

// Fills every row of `buffer` with records drawn from the trajectory files in
// `paths` by `threads` workers. Returns the rows filled (`size`), or 0 if a
// worker reported an error on standard error, the paths are unusable or no
// worker ran.
std::uint64_t read_build_trajectories(Py::Build::Trajectories &buffer, pybind11::list paths, std::uint64_t threads);

}  // namespace Py::PKMN
