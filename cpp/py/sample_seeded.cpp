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
#include "py/sample.h"
#include "py/sample_indexer.h"
#include "py/worker_pool.h"
#include "sampling/worker.h"

namespace py = pybind11;

namespace Py::Readers {
namespace {

using namespace ::Sampling;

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
  static std::int64_t file_number(std::size_t e) { return static_cast<std::int64_t>(e); }
};

// The arrays of frames, pinned for the call.
std::vector<py::object> lock_arrays(Py::Battle::EncodedFrames &f) {
  std::vector<py::object> held;
  for (py::array &a : f.target.arrays) Py::pin(a, held);
  for (py::array &a : f.frame.arrays) Py::pin(a, held);
  for (py::array &a : f.origin.arrays) Py::pin(a, held);
  return held;
}

// Raises the first array's own error (read-only, resized, other strides)
// before any worker starts.
template <const auto &List>
void check(const Encode::Schema::Rows<List> &rows) {
  if (rows.error) {
    throw py::value_error("encoded_frames." + std::string(List[rows.failed].name) + ": " + rows.error);
  }
}

void check(const Py::Battle::EncodedFrames::Rows &r) {
  check(r.target);
  check(r.frame);
  check(r.origin);
}

[[noreturn]] void raise(const Failure &f) {
  if (f.path && f.error != 0) {
    // OSError(errno, text, path) becomes FileNotFoundError and the like.
    const int code = f.error == not_regular ? EINVAL : f.error;
    const char *text = f.error == not_regular ? "not a regular file" : std::strerror(f.error);
    py::object e = py::reinterpret_borrow<py::object>(PyExc_OSError)(code, text, *f.path);
    if (f.code) e.attr("code") = Train::name(*f.code);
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
  e.attr("code") = f.code ? py::object(py::str(Train::name(*f.code))) : py::none();
  PyErr_SetObject(PyExc_RuntimeError, e.ptr());
  throw py::error_already_set();
}

void lower_priority(int niceness) {
  if (niceness > 0) {
    // This thread only (Linux applies it per thread); failure just leaves it.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, 0, std::min(now + niceness, 19));
  }
}

void fill_rows(Job &job, const Py::Battle::EncodedFrames::Rows &buffer, std::uint64_t seed, int niceness,
               std::uint64_t run) {
  lower_priority(niceness);
  try {
    // One worker per thread, its buffers reused; only the generator starts
    // afresh for each row.
    RowPick pick(seed, 0);
    Worker worker(job, pick, Py::Battle::EncodedFrames::writer(buffer));
    RowRun rows(job, run, job.capacity);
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

// The caller's turns in place of random draws: a row's first draw is its
// record (global, as the worker counts them), the next its turn; a redraw
// starts again from the record. Both were checked against the index before
// the workers started; a turn past the record as read sets `past`.
struct ListedPick {
  const std::int64_t *records;
  const std::int64_t *turns;
  const std::int64_t *files;
  std::uint64_t row = 0;
  bool turn_next = false;
  bool past = false;
  template <typename N>
  N below(N n) {
    const std::int64_t v = turn_next ? turns[row] : records[row];
    turn_next = !turn_next;
    if (v < 0 || static_cast<std::uint64_t>(v) >= static_cast<std::uint64_t>(n)) {
      past = true;
      return 0;
    }
    return static_cast<N>(v);
  }
  // The caller's own numbering: its paths need not be the indexer's order.
  std::int64_t file_number(std::size_t) const { return files[row]; }
};

void fill_listed(Job &job, const Py::Battle::EncodedFrames::Rows &buffer, const std::int64_t *records,
                 const std::int64_t *turns, const std::int64_t *files, int niceness, std::uint64_t run) {
  lower_priority(niceness);
  try {
    ListedPick pick{records, turns, files};
    Worker worker(job, pick, Py::Battle::EncodedFrames::writer(buffer));
    RowRun rows(job, run, job.capacity);
    for (;;) {
      const std::uint64_t row = rows.claim();
      if (row >= job.capacity || job.errors.load() != 0) break;
      pick.row = row;
      pick.turn_next = false;
      std::uint64_t failures = 0;
      if (!worker.fill([row] { return row; }, failures)) break;
      if (pick.past) {
        report(job,
               ("turn " + std::to_string(turns[row]) + " of row " + std::to_string(row) + " " +
                message(Error::turn_past_record_updates))
                   .c_str(),
               Error::turn_past_record_updates, worker.path, worker.offset);
        break;
      }
    }
  } catch (const std::exception &e) {
    report(job, e.what());
  }
}

// Runs `threads` workers, each calling fill(run), with the interpreter lock
// released, and raises the first failure.
template <typename Fill>
void fill_on_workers(Job &job, std::uint64_t threads, const Fill &fill) {
  threads = bound_threads(threads, job.capacity);
  const std::uint64_t run = RowRun::length_for(job.capacity, threads);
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
        threads, workers, finished, [&fill, run] { fill(run); },
        [&job](const char *why) {
          report(job, (std::string(message(Error::unable_to_start_worker_thread)) + ": " + why).c_str(),
                 Error::unable_to_start_worker_thread);
        });
    // Ctrl-C stops every worker at its next draw. Its handler runs while the
    // workers do, as any other Python thread may: the arrays are held, so it
    // cannot move their memory.
    interrupted = !finished.wait_released(workers.size(), main_thread, [&job] { job.errors.fetch_add(1); });
    for (auto &w : workers) w.join();
  }
  if (interrupted) throw py::error_already_set();
  if (job.errors.load() != 0) raise(job.failure);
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
  const Py::Battle::EncodedFrames::Rows buffer = frames.rows();
  check(buffer);
  if (job.capacity == 0) return 0;

  fill_on_workers(job, threads, [&job, &buffer, seed, worker_niceness](std::uint64_t run) {
    fill_rows(job, buffer, seed, worker_niceness, run);
  });
  return job.capacity;
}

std::uint64_t encode_turns(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer,
                           const std::vector<Path> &paths, const Int64s &file, const Int64s &record,
                           const Int64s &turn, std::uint64_t threads, int worker_niceness) {
  const std::string name = "encode_turns: ";
  if (worker_niceness < 0) throw py::value_error(name + "worker_niceness must be at least 0");
  if (threads == 0) throw py::value_error(name + "threads must be at least 1");
  if (file.ndim() != 1 || record.ndim() != 1 || turn.ndim() != 1 || file.size() != record.size() ||
      file.size() != turn.size()) {
    throw py::value_error(name + "file, record and turn must be one-dimensional and of one length");
  }
  const auto n = static_cast<std::uint64_t>(turn.size());
  if (n > frames.size) {
    throw py::value_error(name + std::to_string(n) + " turns do not fit in " + std::to_string(frames.size) +
                          " rows");
  }
  Job job;
  job.keep_failure = true;
  job.capacity = n;
  job.max_battle_length = UINT64_MAX;
  job.min_iterations = 0;
  snapshot(job, indexer);
  // Where each of the caller's files lies among the job's.
  std::vector<std::size_t> where(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto it = std::find(job.paths.begin(), job.paths.end(), paths[i].bytes);
    if (it == job.paths.end())
      throw py::value_error(name + "paths[" + std::to_string(i) + "] is not indexed");
    where[i] = static_cast<std::size_t>(it - job.paths.begin());
  }
  // Global record numbers, checked here so that no worker reads past the index.
  std::vector<std::int64_t> global(n);
  const auto f = file.unchecked<1>();
  const auto r = record.unchecked<1>();
  const auto t = turn.unchecked<1>();
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::string row = "row " + std::to_string(i) + ": ";
    if (f(i) < 0 || static_cast<std::uint64_t>(f(i)) >= paths.size()) {
      throw py::index_error(name + row + "file " + std::to_string(f(i)) + " is not an index into paths");
    }
    const std::size_t e = where[static_cast<std::size_t>(f(i))];
    const auto &counts = *job.frames[e];
    if (r(i) < 0 || static_cast<std::uint64_t>(r(i)) >= counts.size()) {
      throw py::index_error(name + row + "record " + std::to_string(r(i)) + " is not among the " +
                            std::to_string(counts.size()) + " indexed records of its file");
    }
    const std::int32_t frames_indexed = counts[static_cast<std::size_t>(r(i))];
    if (t(i) < 0 || t(i) >= frames_indexed) {
      throw py::index_error(name + row + "turn " + std::to_string(t(i)) + " is not among the record's " +
                            std::to_string(frames_indexed) + " frames");
    }
    global[i] = (e > 0 ? job.ends[e - 1] : 0) + r(i);
  }
  const std::vector<py::object> held = lock_arrays(frames);
  const Py::Battle::EncodedFrames::Rows buffer = frames.rows();
  check(buffer);
  if (n == 0) return 0;
  const std::int64_t *records = global.data();
  const std::int64_t *turns = t.data(0);
  const std::int64_t *files = f.data(0);
  fill_on_workers(job, threads, [&job, &buffer, records, turns, files, worker_niceness](std::uint64_t run) {
    fill_listed(job, buffer, records, turns, files, worker_niceness, run);
  });
  return n;
}

}  // namespace Py::Readers
