#include "py/sample.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "py/encoded_frames.h"
#include "py/sample_indexer.h"
#include "py/worker_pool.h"
#include "sampling/worker.h"

namespace py = pybind11;

namespace Py::Readers {
namespace {

// A worker's own generator, seeded from the random device.
struct DevicePick {
  std::mt19937 gen{std::random_device{}()};
  template <typename N>
  N below(N n) {
    return std::uniform_int_distribution<N>(0, n - 1)(gen);
  }
  static std::int64_t file_number(std::size_t e) { return static_cast<std::int64_t>(e); }
};

// Whether entry holds exactly the elements of c, in order (pointers compared:
// no Python code runs).
bool same_elements(const py::handle entry, const SampleIndexer::Converted &c) {
  if (!c.elements || !PyList_Check(entry.ptr())) return false;
  const Py_ssize_t n = PyList_GET_SIZE(entry.ptr());
  if (n != PyTuple_GET_SIZE(c.elements.ptr())) return false;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (PyList_GET_ITEM(entry.ptr(), i) != PyTuple_GET_ITEM(c.elements.ptr(), i)) return false;
  }
  return true;
}

// An element no Python code can change: an exact tuple of two exact ints.
bool immutable_pair(const py::handle element) {
  PyObject *o = element.ptr();
  return PyTuple_CheckExact(o) && PyTuple_GET_SIZE(o) == 2 && PyLong_CheckExact(PyTuple_GET_ITEM(o, 0)) &&
         PyLong_CheckExact(PyTuple_GET_ITEM(o, 1));
}

}  // namespace

void snapshot(Sampling::Job &job, const SampleIndexer &indexer) {
  // Converting an element may run Python code (a sequence's __getitem__, an
  // __index__) that edits an entry or the indexer itself. So the paths are
  // copied and every entry snapshotted, holding its elements, before any
  // element is converted; an entry whose elements are those converted last
  // time takes that conversion instead.
  using Ints = std::vector<std::int32_t>;
  std::vector<py::tuple> entries;
  std::vector<bool> reused;  // the last conversion holds: entries[e] unused
  std::vector<std::shared_ptr<const Ints>> frames;
  for (const std::string &path : indexer.order) {
    const py::list &entry = indexer.map.at(path);
    job.paths.push_back(path);
    const auto it = indexer.converted.find(path);
    if (it != indexer.converted.end() && same_elements(entry, it->second)) {
      entries.emplace_back();
      reused.push_back(true);
      job.offsets.push_back(it->second.offsets);
      frames.push_back(it->second.frames);
      continue;
    }
    entries.emplace_back(py::reinterpret_steal<py::tuple>(PySequence_Tuple(entry.ptr())));
    if (!entries.back()) throw py::error_already_set();
    reused.push_back(false);
    job.offsets.emplace_back();
    frames.emplace_back();
  }
  std::vector<bool> immutable(entries.size(), false);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (reused[e]) continue;
    auto offsets = std::make_shared<Ints>();
    auto counts = std::make_shared<Ints>();
    bool fixed = true;
    for (py::handle element : entries[e]) {
      fixed = fixed && immutable_pair(element);
      // Any pair of 32-bit integers; anything else raises before a thread starts.
      auto pair = element.cast<std::tuple<std::int32_t, std::int32_t>>();
      offsets->push_back(std::get<0>(pair));
      counts->push_back(std::get<1>(pair));
    }
    job.offsets[e] = std::move(offsets);
    frames[e] = std::move(counts);
    immutable[e] = fixed;
  }
  // No Python code runs from here on. Conversions of entries still indexed
  // are kept for the next call if nothing can change their elements.
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (reused[e]) continue;
    if (immutable[e] && indexer.map.count(job.paths[e])) {
      indexer.converted[job.paths[e]] = {entries[e], job.offsets[e], frames[e]};
    } else {
      indexer.converted.erase(job.paths[e]);
    }
  }
  job.every = indexer.states.every;
  for (std::size_t e = 0; e < job.paths.size() && job.every; ++e) {
    job.states.push_back(indexer.states.slots(job.paths[e], *job.offsets[e], *frames[e]));
  }
  job.frames = std::move(frames);
  // Counted from what was converted, so draws always index into offsets.
  Sampling::count_records(job);
}

std::uint64_t sample(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer, std::uint64_t threads,
                     std::uint64_t max_battle_length, std::uint64_t min_iterations) {
  using namespace Sampling;
  Job job;
  job.capacity = frames.size;
  job.max_battle_length = max_battle_length;
  job.min_iterations = min_iterations;
  snapshot(job, indexer);
  // Captured here, after the last Python code that could resize an array or
  // make it read-only: the workers write through raw pointers, never
  // touching the arrays' Python objects.
  Py::Battle::EncodedFrames::Rows buffer = frames.rows();
  if (threads == 0) return 0;
  if (job.total == 0) {
    report_line(message(Error::no_records_to_sample_from));
    return 0;
  }

  threads = bound_threads(threads, job.capacity);
  // The per-row work: draws until the rows are claimed or a failure stops it.
  const std::uint64_t run = RowRun::length_for(job.capacity, threads);
  const auto work = [&job, &buffer, run] {
    try {
      DevicePick pick;
      Worker worker(job, pick, Py::Battle::EncodedFrames::writer(buffer));
      RowRun rows(job, run, job.capacity);
      std::uint64_t failures = 0;
      while (worker.fill([&rows] { return rows.claim(); }, failures)) {}
    } catch (const std::exception &e) {  // the random device or the first buffer
      report(job, e.what());
    }
  };
  auto launch = [&](std::vector<std::thread> &workers, Py::Finished &finished) {
    Py::start_workers(threads, workers, finished, work, [&job](const char *why) {
      report(job, (std::string(message(Error::unable_to_start_worker_thread)) + ": " + why).c_str(),
             Error::unable_to_start_worker_thread);
    });
  };
  // Ctrl-C stops the workers through the error counter, unreported. Should
  // its handler return, the job goes on with the arrays captured again: the
  // handler may have changed them.
  Py::run_workers(
      launch, [&job] { job.errors.fetch_add(1); },
      [&] {
        buffer = frames.rows();
        return job.errors.fetch_sub(1) == 1;
      });
  if (job.errors.load() != 0) return 0;
  const std::uint64_t rows = job.rows.load();
  return rows < job.capacity ? rows : job.capacity;
}

}  // namespace Py::Readers
