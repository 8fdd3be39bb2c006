#pragma once

// The seeded sampler: the same per-row work as sample (sampling/worker.h),
// with the interpreter lock released while the workers run.
//
//   calling thread [GIL held]: snapshot the index, hold the arrays (a strong
//     and a weak reference each, so NumPy cannot resize them), capture rows
//   [GIL released]: N workers claim rows; row r is drawn from its own
//     generator, seeded from (seed, r) alone; the caller polls for signals
//   [GIL held]: the first failure becomes an exception
//
// So a batch depends only on the seed, the index and the filters, not on the
// thread count or on which worker filled which row.

#include <pybind11/numpy.h>

#include <cstdint>
#include <vector>

#include "py/path.h"

namespace Py::Battle {
struct EncodedFrames;
}

namespace Py::Readers {
struct SampleIndexer;

// Fills every row of frames and returns the capacity. Raises ValueError for
// no threads, an empty index or an array that cannot be written; OSError
// (with the path) for a file that cannot be opened; RuntimeError for a bad
// record (with attributes filename, offset, reason) or when no record passes
// the filters; KeyboardInterrupt and the like from a signal handler. The
// workers run worker_niceness above the caller's niceness: a loader filling
// ahead gives way to the training step that waits for nothing.
std::uint64_t sample_seeded(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer,
                            std::uint64_t threads, std::uint64_t max_battle_length,
                            std::uint64_t min_iterations, std::uint64_t seed, int worker_niceness);

using Int64s = pybind11::array_t<std::int64_t, pybind11::array::c_style | pybind11::array::forcecast>;

// Fills rows 0 to n - 1 of frames with turn[i] of record[i] (an index into
// the indexer's list for paths[file[i]]), by the seeded sampler's workers
// and row writer, and returns n. Every index is checked against the index
// before a worker starts (IndexError); failures while reading raise as
// sample_seeded's do.
std::uint64_t encode_turns(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer,
                           const std::vector<Path> &paths, const Int64s &file, const Int64s &record,
                           const Int64s &turn, std::uint64_t threads, int worker_niceness);
}  // namespace Py::Readers
