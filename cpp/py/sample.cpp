#include "py/sample.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pkmn.h"
#include "py/encoded_frames.h"
#include "py/file.h"
#include "py/sample_indexer.h"
#include "py/wait.h"
#include "train/battle.h"

namespace py = pybind11;

namespace Py::PKMN {
namespace {

constexpr std::uint32_t min_record_size = 384;

// Read-only inputs prepared on the calling thread, and the two counters.
struct Job {
  std::vector<std::string> paths;
  std::vector<std::int32_t> counts;
  std::vector<std::vector<std::int32_t>> offsets;
  std::int64_t total = 0;
  Py::Battle::EncodedFrames::Rows buffer{};
  std::uint64_t capacity = 0;
  std::uint64_t max_battle_length = 0;
  std::uint64_t min_iterations = 0;
  std::uint64_t max_failures = 0;
  std::atomic<std::uint64_t> rows{0};
  std::atomic<std::uint64_t> errors{0};
};

void report(Job &job, const char *message) {
  // One write per line, so that lines of workers failing together stay whole
  // (standard error is unbuffered).
  const std::string line = std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  job.errors.fetch_add(1);
}

using File::Fd;
using File::read_at;

enum class Attempt { filled, redraw, stop };

struct Worker {
  explicit Worker(Job &j) : job(j) {}

  Job &job;
  std::mt19937 gen{std::random_device{}()};
  std::vector<std::uint8_t> buffer;
  Train::Battle::CompressedFrames record{};
  std::vector<std::uint32_t> candidates;
  pkmn_gen1_battle battle{};
  pkmn_gen1_battle_options options{};

  Attempt attempt() {
    std::uniform_int_distribution<std::int64_t> pick(0, job.total - 1);
    std::int64_t r = pick(gen);
    std::size_t e = 0;
    while (e < job.counts.size() && r >= job.counts[e]) r -= job.counts[e++];
    if (e >= job.paths.size()) return fail("bad path index");

    struct stat st;
    Fd file{File::open_regular(job.paths[e].c_str(), &st)};
    if (file.fd < 0) return fail(("unable to open file" + File::exhaustion(errno)).c_str());
    const std::int64_t offset = job.offsets[e][static_cast<std::size_t>(r)];
    std::uint8_t header[Train::Battle::header_size];
    if (offset < 0 || read_at(file.fd, header, 4, offset) < 4) return fail("bad offset read");
    if (read_at(file.fd, header + 4, 2, offset + 4) < 2) return fail("bad frame count read");
    const std::uint32_t size = ::PKMN::Bytes::u32(header);
    if (::PKMN::Bytes::u16(header + 4) > job.max_battle_length) return Attempt::redraw;
    if (size < min_record_size) return fail("bad offset length");
    // The readers' one limit; checked before the buffer grows to the size.
    Train::Battle::check_size_limit(size);
    if (buffer.size() < size) buffer.resize(size);
    if (read_at(file.fd, buffer.data(), size, offset) < size) return fail("bad battle buffer read");

    // Rejects sizes 384-390 and any body that would lead it past the bytes read.
    record.updates.clear();
    record.read(buffer.data(), size);
    if (record.updates.empty()) return Attempt::redraw;
    candidates.clear();
    for (std::size_t t = 0; t < record.updates.size(); ++t) {
      if (record.updates[t].iterations >= job.min_iterations) {
        candidates.push_back(static_cast<std::uint32_t>(t));
      }
    }
    if (candidates.empty()) return Attempt::redraw;
    std::uniform_int_distribution<std::size_t> pick_turn(0, candidates.size() - 1);
    const std::size_t t = candidates[pick_turn(gen)];

    std::memcpy(battle.bytes, record.battle.data(), sizeof battle.bytes);
    std::memset(options.bytes, 0, sizeof options.bytes);
    pkmn_result result = 0x50;
    for (std::size_t u = 0; u < t; ++u) {
      pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
      result = pkmn_gen1_battle_update(&battle, record.updates[u].players[0].choice,
                                       record.updates[u].players[1].choice, &options);
    }

    const std::uint64_t row = job.rows.fetch_add(1);
    if (row >= job.capacity) return Attempt::stop;
    Py::Battle::EncodedFrames::write(job.buffer, row, battle,
                                     *pkmn_gen1_battle_options_chance_durations(&options), result,
                                     record.updates[t], Py::Battle::score(record.result));
    return Attempt::filled;
  }

  Attempt fail(const char *message) {
    report(job, message);
    return Attempt::stop;
  }

  void run() {
    std::uint64_t failures = 0;
    while (job.errors.load() == 0) {
      if (failures >= job.max_failures) {
        report(job, "no record passes the filters");
        return;
      }
      Attempt a;
      try {
        a = attempt();
      } catch (const std::exception &e) {
        report(job, e.what());
        return;
      }
      if (a == Attempt::stop) return;
      failures = a == Attempt::redraw ? failures + 1 : 0;
    }
  }
};

// A worker that makes this many attempts in a row without filling a row
// concludes that no record passes the filters. With every record drawn
// uniformly, a single eligible record among `total` is missed by 64 * total
// draws in a row with probability about e^-64, so a real data set with rare
// eligible records never trips this; a data set with none stops after a
// bounded number of file reads.
std::uint64_t max_failed_attempts(std::uint64_t total_records) {
  constexpr std::uint64_t floor = 100000;
  const std::uint64_t bound = total_records > (UINT64_MAX / 64) ? UINT64_MAX : 64 * total_records;
  return bound < floor ? floor : bound;
}

}  // namespace

std::uint64_t sample(Py::Battle::EncodedFrames &frames, const SampleIndexer &indexer,
                     std::uint64_t threads, std::uint64_t max_battle_length,
                     std::uint64_t min_iterations) {
  Job job;
  job.capacity = frames.size;
  job.max_battle_length = max_battle_length;
  job.min_iterations = min_iterations;
  // Converting an element may run Python code (a sequence's __getitem__, an
  // __index__) that edits an entry or the indexer itself. So the paths are
  // copied and every entry snapshotted, holding its elements, before any
  // element is converted.
  std::vector<py::tuple> entries;
  for (const auto &[path, entry] : indexer.map) {
    job.paths.push_back(path);
    entries.emplace_back(py::reinterpret_steal<py::tuple>(PySequence_Tuple(entry.ptr())));
    if (!entries.back()) throw py::error_already_set();
  }
  for (const py::tuple &entry : entries) {
    auto &offsets = job.offsets.emplace_back();
    for (py::handle element : entry) {
      // Any pair of 32-bit integers; anything else raises before a thread starts.
      auto pair = element.cast<std::tuple<std::int32_t, std::int32_t>>();
      offsets.push_back(std::get<0>(pair));
    }
    // Counted from what was converted, so draws always index into offsets.
    job.counts.push_back(static_cast<std::int32_t>(offsets.size()));
    job.total += job.counts.back();
  }
  // Captured here, after the last Python code that could resize an array or
  // make it read-only: the workers write through raw pointers, never
  // touching the arrays' Python objects.
  job.buffer = frames.rows();
  if (threads == 0) return 0;
  if (job.total == 0) {
    std::fputs("no records to sample from\n", stderr);
    std::fflush(stderr);
    return 0;
  }
  job.max_failures = max_failed_attempts(static_cast<std::uint64_t>(job.total));

  // A worker past one per row could never claim one; without this bound an
  // absurd count would keep starting threads for hours.
  threads = std::min<std::uint64_t>(threads, std::max<std::uint64_t>(job.capacity, 1));
  std::vector<std::thread> workers;
  Py::Finished finished;
  for (std::uint64_t i = 0; i < threads; ++i) {
    try {
      workers.emplace_back([&job, &finished] {
        try {
          Worker(job).run();
        } catch (const std::exception &e) {  // the random device or the first buffer
          report(job, e.what());
        }
        finished.one();
      });
    } catch (const std::system_error &e) {
      report(job, (std::string("unable to start worker thread: ") + e.what()).c_str());
      break;
    }
  }
  // An interrupt stops the workers through the error counter, unreported.
  const bool uninterrupted = finished.wait(workers.size(), [&job] { job.errors.fetch_add(1); });
  for (auto &w : workers) w.join();
  if (!uninterrupted) throw py::error_already_set();
  if (job.errors.load() != 0) return 0;
  const std::uint64_t rows = job.rows.load();
  return rows < job.capacity ? rows : job.capacity;
}

}  // namespace Py::PKMN
