#include "py/build.h"

#include "py/array.h"
#include "py/path.h"
#include "py/wait.h"
#include "train/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace Py::Build {

namespace {
// numpy.zeros takes its memory from calloc, so a large buffer costs nothing
// until its rows are written.
template <typename T>
py::array_t<T> zeroed(std::initializer_list<py::ssize_t> shape) {
  py::tuple dims(shape.size());
  std::size_t i = 0;
  for (py::ssize_t d : shape) dims[i++] = d;
  py::object array = py::module_::import("numpy").attr("zeros")(dims, py::dtype::of<T>());
  return array.cast<py::array_t<T>>();
}

// The first unusable array's error wins; the rest are not looked at.
template <typename T>
T *pointer(py::array_t<T> &array, std::size_t elements, const char *&unusable) {
  if (unusable) return nullptr;
  const Raw<T> r = raw(array, elements);
  unusable = r.error;
  return r.data;
}

// The row count as an array dimension, refused when the mask could not be
// addressed at all.
py::ssize_t rows(std::uint64_t size) {
  constexpr std::uint64_t row_bytes = Trajectories::n_steps * Trajectories::width * sizeof(std::int64_t);
  if (size > static_cast<std::uint64_t>(PTRDIFF_MAX) / row_bytes) {
    throw std::length_error("BuildTrajectories: " + std::to_string(size) + " rows do not fit in memory");
  }
  return static_cast<py::ssize_t>(size);
}
}  // namespace

Trajectories::Trajectories(std::uint64_t n)
    : size(n),
      action(zeroed<std::int64_t>({rows(n), py::ssize_t(n_steps), 1})),
      mask(zeroed<std::int64_t>({rows(n), py::ssize_t(n_steps), py::ssize_t(width)})),
      policy(zeroed<float>({rows(n), py::ssize_t(n_steps), 1})),
      value(zeroed<float>({rows(n), 1})),
      score(zeroed<float>({rows(n), 1})),
      start(zeroed<std::int64_t>({rows(n), 1})),
      end(zeroed<std::int64_t>({rows(n), 1})) {}

void Trajectories::clear() {
  auto zero = [](auto &array) { std::memset(array.mutable_data(), 0, static_cast<std::size_t>(array.nbytes())); };
  zero(action);
  zero(mask);
  zero(start);
  zero(end);
  zero(policy);
  zero(value);
  zero(score);
}

TrajectoryRows TrajectoryRows::of(Trajectories &buffer) {
  TrajectoryRows rows;
  const std::size_t n = buffer.size, steps = Trajectories::n_steps;
  rows.size = n;
  rows.action = pointer(buffer.action, n * steps, rows.unusable);
  rows.mask = pointer(buffer.mask, n * steps * Trajectories::width, rows.unusable);
  rows.policy = pointer(buffer.policy, n * steps, rows.unusable);
  rows.value = pointer(buffer.value, n, rows.unusable);
  rows.score = pointer(buffer.score, n, rows.unusable);
  rows.start = pointer(buffer.start, n, rows.unusable);
  rows.end = pointer(buffer.end, n, rows.unusable);
  return rows;
}

Encode::Build::Row TrajectoryRows::row(std::uint64_t r) const {
  constexpr std::size_t steps = Trajectories::n_steps;
  return {action + r * steps, mask + r * steps * Trajectories::width, policy + r * steps, value + r, score + r,
          start + r, end + r};
}

void TrajectoryRows::write(std::uint64_t r, const Trajectories::Record &record) const {
  if (unusable) throw std::domain_error(unusable);
  Encode::Build::tensorize(record, row(r));
}

}  // namespace Py::Build

namespace Py::PKMN {

namespace {

using Record = Py::Build::Trajectories::Record;

void report(const std::string &message) {
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

struct Shared {
  const std::vector<std::string> &paths;
  const Py::Build::TrajectoryRows &rows;
  std::atomic<std::uint64_t> claimed{0};
  std::atomic<std::uint64_t> errors{0};

  void fail(const std::string &message) {
    report(message);
    errors.fetch_add(1);
  }
};

using Train::File::Fd;
using Train::File::read_at;

void work(Shared &shared) {
  std::size_t file = 0, record = 0;
  try {
    std::mt19937 gen(std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick_file(0, shared.paths.size() - 1);
    std::uint8_t bytes[Record::n_bytes];
    Record trajectory;
    while (shared.errors.load() == 0) {
      file = pick_file(gen);
      struct stat st;
      Fd fd{Train::File::open_regular(shared.paths[file].c_str(), &st)};
      if (fd.fd < 0) {
        return shared.fail("Failed to open file " + std::to_string(file) + Train::File::exhaustion(errno));
      }
      const auto file_size = static_cast<std::uint64_t>(st.st_size);
      if (file_size % Record::n_bytes != 0) {
        return shared.fail("File " + std::to_string(file) + " size " + std::to_string(file_size) +
                           " is not a multiple of " + std::to_string(Record::n_bytes));
      }
      const std::uint64_t count = file_size / Record::n_bytes;
      record = count ? std::uniform_int_distribution<std::uint64_t>(0, count - 1)(gen) : 0;
      if (read_at(fd.fd, bytes, sizeof bytes, static_cast<off_t>(record * Record::n_bytes)) < sizeof bytes) {
        return shared.fail("Bad trajectory read");
      }
      trajectory.read(bytes);
      if (trajectory.kind != Record::no_team) return shared.fail("Only NoTeam trajectories are supported");
      const std::uint64_t row = shared.claimed.fetch_add(1);
      if (row >= shared.rows.size) return;
      shared.rows.write(row, trajectory);
    }
  } catch (const Encode::Build::BadTrajectory &e) {
    shared.fail(std::string(e.what()) + " (file " + std::to_string(file) + ", record " + std::to_string(record) + ")");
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

std::uint64_t read_build_trajectories(Py::Build::Trajectories &buffer, py::list paths, std::uint64_t threads) {
  // A snapshot holds every element while it is converted: os.fspath may run
  // Python code that changes the list.
  py::tuple items(paths);
  std::vector<std::string> files(items.size());
  if (files.empty()) {
    report("read_build_trajectories: no paths given");
    return 0;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!to_path(items[i].ptr(), files[i])) {
      report("read_build_trajectories: element " + std::to_string(i) + " of paths is not a path");
      return 0;
    }
  }
  if (threads == 0) return 0;

  // A worker past one per row could never claim one; without this bound an
  // absurd count would keep starting threads for hours.
  threads = std::min<std::uint64_t>(threads, std::max<std::uint64_t>(buffer.size, 1));
  auto rows = Py::Build::TrajectoryRows::of(buffer);
  Shared shared{files, rows};
  auto launch = [&](std::vector<std::thread> &workers, Py::Finished &finished) {
    for (std::uint64_t i = 0; i < threads; ++i) {
      try {
        workers.emplace_back([&shared, &finished] {
          work(shared);
          finished.one();
        });
      } catch (const std::exception &e) {
        shared.fail(std::string("read_build_trajectories: unable to start a worker: ") + e.what());
        break;
      }
    }
  };
  // Ctrl-C stops the workers through the error counter, unreported. Should
  // its handler return, the job goes on with the arrays captured again: the
  // handler may have changed them.
  Py::run_workers(launch, [&shared] { shared.errors.fetch_add(1); }, [&] {
    rows = Py::Build::TrajectoryRows::of(buffer);
    return shared.errors.fetch_sub(1) == 1;
  });
  if (shared.errors.load() != 0) return 0;
  return std::min<std::uint64_t>(shared.claimed.load(), buffer.size);
}

}  // namespace Py::PKMN
