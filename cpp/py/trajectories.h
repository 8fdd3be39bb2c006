#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "encode/team_actions.h"
#include "encode/trajectory_rows.h"
#include "py/array.h"
#include "records/trajectory.h"

namespace Py::Build {

// Tensorised team-building trajectories, one per row. The arrays are created
// once with `size` rows, zeroed, and handed to Python as they are.
struct ZODIZADIVE_HIDDEN Trajectories {
  using Record = records::trajectory::Trajectory;
  static constexpr std::size_t n_steps = records::trajectory::step_count;
  static constexpr std::size_t width = Encode::Build::build_max_actions;

  std::uint64_t size;
  Array<std::int64_t> action;  // [size, n_steps, 1]
  Array<std::int64_t> mask;    // [size, n_steps, width]
  Array<float> policy;         // [size, n_steps, 1]
  Array<float> value;          // [size, 1]
  Array<float> score;          // [size, 1]
  Array<std::int64_t> start;   // [size, 1]
  Array<std::int64_t> end;     // [size, 1]

  explicit Trajectories(std::uint64_t size);

  // Zeroes every array; a read-only array stops it with "array is not writeable".
  void clear();
};

// A buffer's arrays captured with the interpreter lock held (Raw in
// py/array.h), so that worker threads write rows without touching a Python
// object. An array that cannot be written (read-only, or resized from Python
// since it was made) makes every write throw its error.
struct TrajectoryRows {
  std::uint64_t size = 0;
  Raw<std::int64_t> action, mask;
  Raw<float> policy, value, score;
  Raw<std::int64_t> start, end;

  static TrajectoryRows of(Trajectories &buffer);
  void write(std::uint64_t r, const Trajectories::Record &record) const;
};

}  // namespace Py::Build

namespace Py::Readers {

// Fills every row of `buffer` with records drawn from the trajectory files in
// `paths` by `threads` workers. Returns the rows filled (`size`), or 0 if a
// worker reported an error on standard error, the paths are unusable or no
// worker ran.
std::uint64_t read_build_trajectories(Py::Build::Trajectories &buffer, pybind11::list paths,
                                      std::uint64_t threads);

}  // namespace Py::Readers
