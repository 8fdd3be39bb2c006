#pragma once

// Parallel sampler:
//
//   calling thread: index entries -> Sampling::Job (plain arrays) [GIL held]
//        |  start N workers, join all
//   worker: draw record -> pread record -> decode -> pick turn -> replay
//           -> claim row (a run at a time) -> EncodedFrames::write(row)
//
// Workers (sampling/worker.h) touch no Python object: they read the prepared
// vectors and write disjoint rows of the buffer's arrays through raw pointers. The shared
// mutable state is the row and error counters, the runs stopped workers
// hand back, and the kept engine states.

#include <cstdint>

namespace Py::Battle {
struct EncodedFrames;
}
namespace Sampling {
struct Job;
}

namespace Py::Readers {
struct SampleIndexer;

// Copies the index into the job as plain arrays (paths in the indexer's
// order, offsets, frame counts, kept states) and counts its records; calls
// Python (the GIL must be held), never once a worker runs.
void snapshot(Sampling::Job &job, const SampleIndexer &indexer);

// Fills every row of frames with a random turn of a random indexed record.
// Returns the rows filled: the capacity, or 0 when threads is 0, nothing can
// be drawn, or any worker reported an error on standard error.
std::uint64_t sample(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer, std::uint64_t threads,
                     std::uint64_t max_battle_length, std::uint64_t min_iterations);
}  // namespace Py::Readers
