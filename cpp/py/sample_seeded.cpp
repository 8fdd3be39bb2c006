#include "py/sample_seeded.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pkmn_splitmix.h"
#include "py/encoded_frames.h"
#include "py/sample_indexer.h"
#include "py/sample_worker.h"
#include "py/worker_pool.h"

namespace py = pybind11;

namespace Py::PKMN {
namespace {

using namespace Sampling;

// The splitmix64 output after state x, leaving x as it is.
std::uint64_t splitmix(std::uint64_t x) { return pkmn_splitmix_mix(x + PKMN_SPLITMIX_GAMMA); }

// The generator of one row: a splitmix64 stream whose start depends only on
// the seed and the row, with draws by multiply-and-shift, so a row is the
// same on every platform and whichever worker fills it.
struct RowPick {
  std::uint64_t state;
  RowPick(std::uint64_t seed, std::uint64_t row) : state(splitmix(seed ^ splitmix(row))) {}
  template <typename N>
  N below(N n) {
    const std::uint64_t x = splitmix(state += PKMN_SPLITMIX_GAMMA);
    return static_cast<N>((static_cast<unsigned __int128>(x) * static_cast<std::uint64_t>(n)) >> 64);
  }
};

// The arrays of frames, pinned for the call.
std::vector<py::object> lock_arrays(Py::Battle::EncodedFrames &f) {
  return Py::pin({&f.k, &f.iterations, &f.empirical_policies, &f.nash_policies, &f.empirical_value,
                  &f.nash_value, &f.score, &f.pokemon, &f.active, &f.hp, &f.choice_indices});
}

// Raises the array's own error (read-only, resized, other strides) before any
// worker starts.
template <typename T>
void check(const Raw<T> &raw, const char *name) {
  if (raw.error) throw py::value_error(std::string("encoded_frames.") + name + ": " + raw.error);
}

void check(const Py::Battle::EncodedFrames::Rows &r) {
  check(r.k, "k");
  check(r.iterations, "iterations");
  check(r.empirical_policies, "empirical_policies");
  check(r.nash_policies, "nash_policies");
  check(r.empirical_value, "empirical_value");
  check(r.nash_value, "nash_value");
  check(r.score, "score");
  check(r.pokemon, "pokemon");
  check(r.active, "active");
  check(r.hp, "hp");
  check(r.choice_indices, "choice_indices");
}

[[noreturn]] void raise(const Failure &f) {
  if (f.path && f.error != 0) {
    // OSError(errno, text, path) becomes FileNotFoundError and the like.
    const int code = f.error == not_regular ? EINVAL : f.error;
    const char *text = f.error == not_regular ? "not a regular file" : std::strerror(f.error);
    py::object e = py::reinterpret_borrow<py::object>(PyExc_OSError)(code, text, *f.path);
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
  }
  std::string message = f.message;
  if (f.path) {
    message = *f.path + ": " + (f.offset >= 0 ? "record at byte " + std::to_string(f.offset) + ": " : "") +
              f.message;
  }
  py::object e = py::reinterpret_borrow<py::object>(PyExc_RuntimeError)(message);
  if (f.path) {
    e.attr("filename") = *f.path;
    e.attr("offset") = f.offset >= 0 ? py::object(py::int_(f.offset)) : py::none();
    e.attr("reason") = f.message;
  }
  PyErr_SetObject(PyExc_RuntimeError, e.ptr());
  throw py::error_already_set();
}

void fill_rows(Job &job, std::uint64_t seed, int niceness, std::uint64_t run) {
  if (niceness > 0) {
    // This thread only (Linux applies it per thread); failure just leaves it.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, 0, std::min(now + niceness, 19));
  }
  try {
    // One worker per thread, its buffers reused; only the generator starts
    // afresh for each row.
    RowPick pick(seed, 0);
    Worker<RowPick> worker(job, pick);
    Py::RowRun rows(job, run, job.capacity);
    for (;;) {
      const std::uint64_t row = rows.claim();
      if (row >= job.capacity || job.errors.load() != 0) break;
      pick = RowPick(seed, row);
      std::uint64_t failures = 0;
      if (!worker.fill([row] { return row; }, failures)) break;
    }
  } catch (const std::exception &e) {  // the first buffer
    report(job, e.what());
  }
}

}  // namespace

std::uint64_t sample_seeded(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer,
                            std::uint64_t threads, std::uint64_t max_battle_length,
                            std::uint64_t min_iterations, std::uint64_t seed, int worker_niceness) {
  if (worker_niceness < 0) throw py::value_error("sample_seeded: worker_niceness must be at least 0");
  if (threads == 0) throw py::value_error("sample_seeded: threads must be at least 1");
  Job job;
  job.keep_failure = true;
  job.capacity = frames.size;
  job.max_battle_length = max_battle_length;
  job.min_iterations = min_iterations;
  snapshot(job, indexer);
  if (job.total == 0)
    throw py::value_error(std::string("sample_seeded: ") + message(Error::no_records_to_sample_from));
  const std::vector<py::object> held = lock_arrays(frames);
  // After the last Python code that could change an array.
  job.buffer = frames.rows();
  check(job.buffer);
  if (job.capacity == 0) return 0;

  threads = Py::bound_threads(threads, job.capacity);
  const std::uint64_t run = Py::RowRun::length_for(job.capacity, threads);
  // Only the main thread runs signal handlers; elsewhere (a loader's filling
  // thread) the wait takes the interpreter lock for nothing.
  const bool main_thread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>() ==
      PyThread_get_thread_ident();
  Py::Finished finished;
  std::vector<std::thread> workers;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    Py::start_workers(
        threads, workers, finished,
        [&job, seed, worker_niceness, run] { fill_rows(job, seed, worker_niceness, run); },
        [&job](const char *why) {
          report(job, (std::string(message(Error::unable_to_start_worker_thread)) + ": " + why).c_str());
        });
    // Ctrl-C stops every worker at its next draw. Its handler runs while the
    // workers do, as any other Python thread may: the arrays are held, so it
    // cannot move their memory.
    interrupted = !finished.wait_released(workers.size(), main_thread, [&job] { job.errors.fetch_add(1); });
    for (auto &w : workers) w.join();
  }
  if (interrupted) throw py::error_already_set();
  if (job.errors.load() != 0) raise(job.failure);
  return job.capacity;
}

}  // namespace Py::PKMN
