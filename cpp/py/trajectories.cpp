/*
 * Allocates zeroed arrays for team-building trajectories and fills them with records drawn at
 * random from files. The reader checks the paths under the interpreter lock, captures the arrays
 * as raw memory and runs the same loop on each pool worker. A worker draws and checks a record
 * before it claims a row, then tensorises the record straight into that row. Workers share a row
 * counter and an error counter; a non-zero error count stops them at their next draw and makes the
 * call return 0.
 */
#include "py/trajectories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "py/array.h"
#include "py/path.h"
#include "py/worker_pool.h"
#include "sampling/rows.h"
#include "train/errors.h"
#include "train/file.h"

namespace py = pybind11;

namespace Py::Build {

namespace {
// The row count, refused when the mask could not be addressed at all.
std::size_t rows(std::uint64_t size) {
  // The mask has the largest rows, so a count that passes for it passes for the other arrays too.
  // Dividing the limit avoids a product that could wrap.
  constexpr std::uint64_t row_bytes = Trajectories::n_steps * Trajectories::width * sizeof(std::int64_t);
  if (size > static_cast<std::uint64_t>(PTRDIFF_MAX) / row_bytes) {
    throw std::length_error("BuildTrajectories: " + std::to_string(size) + " rows do not fit in memory");
  }
  return static_cast<std::size_t>(size);
}
}  // namespace

// The count is checked while the first array is being initialised, so an oversized one throws
// before anything is allocated.
Trajectories::Trajectories(std::uint64_t n)
    : size(n),
      action(zeroed_array<std::int64_t>({rows(n), n_steps, 1})),
      mask(zeroed_array<std::int64_t>({rows(n), n_steps, width})),
      policy(zeroed_array<float>({rows(n), n_steps, 1})),
      value(zeroed_array<float>({rows(n), 1})),
      score(zeroed_array<float>({rows(n), 1})),
      start(zeroed_array<std::int64_t>({rows(n), 1})),
      end(zeroed_array<std::int64_t>({rows(n), 1})) {}

void Trajectories::clear() {
  zero(action);
  zero(mask);
  zero(start);
  zero(end);
  zero(policy);
  zero(value);
  zero(score);
}

TrajectoryRows TrajectoryRows::of(Trajectories &buffer) {
  const std::size_t n = buffer.size, steps = Trajectories::n_steps;
  // The values follow the member order of TrajectoryRows. Neighbours such as value and score share
  // a type, so a swap would still compile.
  return {n,
          raw(buffer.action, n * steps),
          raw(buffer.mask, n * steps * Trajectories::width),
          raw(buffer.policy, n * steps),
          raw(buffer.value, n),
          raw(buffer.score, n),
          raw(buffer.start, n),
          raw(buffer.end, n)};
}

// Does not check r: the caller keeps it below size. Different rows touch disjoint memory, so
// workers need no lock here.
void TrajectoryRows::write(std::uint64_t r, const Trajectories::Record &record) const {
  constexpr std::size_t steps = Trajectories::n_steps;
  // Taken in the arrays' order, so the first unusable one names the error.
  Encode::Build::Row row{action.take() + r * steps,
                         mask.take() + r * steps * Trajectories::width,
                         policy.take() + r * steps,
                         value.take() + r,
                         score.take() + r,
                         start.take() + r,
                         end.take() + r};
  Encode::Build::tensorize(record, row);
}

}  // namespace Py::Build

namespace Py::Readers {

namespace {

using Record = Py::Build::Trajectories::Record;
using Train::Error;
using Train::message;

using Sampling::report_line;

// Lives in the calling function's frame and holds references, so arrays captured again after an
// interrupt are seen here without rebuilding it.
struct Shared : Sampling::PoolCounters {
  const std::vector<std::string> &paths;
  const Py::Build::TrajectoryRows &out;
  // Each file opened once per call, on its first draw, its length taken then.
  Train::File::Shared &files;

  void fail(const std::string &message) {
    report_line(message);
    errors.fetch_add(1);
  }
};

using Train::File::read_at;

// The file and record numbers sit outside the try block so that the handler for a bad trajectory
// can name the draw that failed.
void work(Shared &shared) {
  std::size_t file = 0, record = 0;
  try {
    std::mt19937 gen(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick_file(0, shared.paths.size() - 1);
    std::uint8_t bytes[records::trajectory::record_size];
    Record trajectory;
    while (shared.errors.load() == 0) {
      // Files are equally likely whatever their length, and draws may repeat. With files of 10 and
      // 1000 records, a given record has chance 1/20 in the first and 1/2000 in the second.
      file = pick_file(gen);
      const int fd = shared.files.get(file, shared.paths[file].c_str());
      if (fd < 0) {
        return shared.fail(std::string(message(Error::failed_to_open_file)) + " " + std::to_string(file) +
                           Train::File::exhaustion(errno));
      }
      const auto file_size = static_cast<std::uint64_t>(shared.files.size(file));
      if (file_size % records::trajectory::record_size != 0) {
        return shared.fail("File " + std::to_string(file) + " size " + std::to_string(file_size) +
                           " is not a multiple of " + std::to_string(records::trajectory::record_size));
      }
      const std::uint64_t count = file_size / records::trajectory::record_size;
      // An empty file passes the size check with count 0, where count - 1 would wrap. Record 0 is
      // tried instead, and the short read reports the error.
      record = count ? std::uniform_int_distribution<std::uint64_t>(0, count - 1)(gen) : 0;
      if (read_at(fd, bytes, sizeof bytes, static_cast<off_t>(record * records::trajectory::record_size)) <
          sizeof bytes) {
        return shared.fail(message(Error::bad_trajectory_read));
      }
      trajectory.read(bytes);
      if (trajectory.kind != records::trajectory::no_team)
        return shared.fail(message(Error::only_no_team_trajectories));
      // Claimed only once the record is read and its kind accepted. A claim past the end is the
      // normal way for a worker to finish, and its last record is dropped.
      const std::uint64_t row = shared.claim();
      if (row >= shared.out.size) return;
      shared.out.write(row, trajectory);
    }
  } catch (const Encode::Build::BadTrajectory &e) {
    shared.fail(std::string(e.what()) + " (file " + std::to_string(file) + ", record " +
                std::to_string(record) + ")");
  } catch (const std::exception &e) {
    shared.fail(e.what());
  } catch (...) {
    shared.fail("read_build_trajectories: unknown error");
  }
}

// A list element as a file-system path. False for anything else, or a path
// with a NUL byte, which no file can have.
bool to_path(PyObject *item, std::string &out) {
  return Py::path_bytes(item, out) && out.find('\0') == std::string::npos;
}

}  // namespace

std::uint64_t read_build_trajectories(Py::Build::Trajectories &buffer, py::list paths,
                                      std::uint64_t threads) {
  // A snapshot holds every element while it is converted: os.fspath may run
  // Python code that changes the list.
  py::tuple items(paths);
  std::vector<std::string> files(items.size());
  if (files.empty()) {
    report_line("read_build_trajectories: no paths given");
    return 0;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!to_path(items[i].ptr(), files[i])) {
      report_line("read_build_trajectories: element " + std::to_string(i) + " of paths is not a path");
      return 0;
    }
  }
  if (threads == 0) return 0;

  threads = Sampling::bound_threads(threads, buffer.size);
  auto rows = Py::Build::TrajectoryRows::of(buffer);
  Train::File::Shared opened(files.size());
  Shared shared{{}, files, rows, opened};
  // Declared after everything the workers refer to, so it is destroyed first.
  Threads::Pool pool(threads);
  if (pool.start_error()) {
    shared.fail(std::string("read_build_trajectories: unable to start a worker: ") + Py::start_failure(pool));
  }
  auto task = [&shared](std::size_t) { work(shared); };
  // Ctrl-C stops the workers through the error counter, unreported. Should
  // its handler return, the job goes on with the arrays captured again: the
  // handler may have changed them.
  Py::run_held(
      pool, task, [&shared] { shared.errors.fetch_add(1); },
      [&] {
        rows = Py::Build::TrajectoryRows::of(buffer);
        // The interrupt added one error. A previous value of 1 means nothing else failed, so the
        // job resumes with the row counter untouched; a value of 2 leaves 1 behind and the call
        // returns 0.
        return shared.errors.fetch_sub(1) == 1;
      });
  if (shared.errors.load() != 0) return 0;
  // Workers that found no row left also made a claim, so the counter can end above size.
  return std::min<std::uint64_t>(shared.PoolCounters::rows.load(), buffer.size);
}

}  // namespace Py::Readers
