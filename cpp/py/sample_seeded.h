#pragma once

// The seeded sampler: the same per-row work as sample (py/sample_worker.h),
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

#include <cstdint>

namespace Py::Battle {
struct EncodedFrames;
}

namespace Py::PKMN {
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
}  // namespace Py::PKMN
