#pragma once

// The sampler's per-row work, shared by its drivers (sample, sample_seeded):
// a Job snapshots the index on the calling thread; a Worker draws a record,
// reads and decodes it, picks a turn, replays to it and writes one row. The
// drivers differ only in how a row is claimed, where the random numbers come
// from and what happens to a failure.

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "pkmn.h"
#include "py/encoded_frames.h"
#include "train/file.h"
#include "train/battle_record.h"

namespace Py::PKMN {
struct SampleIndexer;
}

namespace Py::PKMN::Sampling {

constexpr std::uint32_t min_record_size = 384;

// The first failure of a job, kept for the caller to raise.
struct Failure {
  std::string message;
  const std::string *path = nullptr;  // into Job::paths; null: not one file's
  std::int64_t offset = -1;           // the record's, when known
  int error = 0;                      // errno of a failed open, or not_regular
};

constexpr int not_regular = -1;

// Read-only inputs prepared on the calling thread, and the shared counters.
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
  // Failures are printed on standard error unless kept: then the first one
  // goes to `failure`, which only its claimant writes.
  bool keep_failure = false;
  std::atomic<bool> failure_claimed{false};
  Failure failure;
};

// Copies the index into the job (paths, offsets, counts) and sets its bound
// on failed attempts; calls Python (the GIL must be held).
void snapshot(Job &job, const SampleIndexer &indexer);

inline void report(Job &job, const char *message, const std::string *path = nullptr,
                   std::int64_t offset = -1, int error = 0) {
  if (job.keep_failure) {
    if (!job.failure_claimed.exchange(true)) {
      job.failure = {message, path, offset, error};
    }
  } else {
    // One write per line, so that lines of workers failing together stay
    // whole (standard error is unbuffered). An open that ran out of
    // descriptors or memory says so.
    const std::string line = std::string(message) + Train::File::exhaustion(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  job.errors.fetch_add(1);
}

enum class Attempt { filled, redraw, stop };

// Pick is the source of random numbers: below(n) is uniform in [0, n).
template <typename Pick>
struct Worker {
  Worker(Job &j, Pick &p) : job(j), pick(p) {}

  Job &job;
  Pick &pick;
  std::vector<std::uint8_t> buffer;
  Train::Battle::CompressedFrames record{};
  std::vector<std::uint32_t> candidates;
  pkmn_gen1_battle battle{};
  pkmn_gen1_battle_options options{};
  // The record being read, for failures that name it.
  const std::string *path = nullptr;
  std::int64_t offset = -1;

  // One draw: a record, then a turn of it, written to the row that claim()
  // returns (a row at or past the capacity stops the worker).
  template <typename Claim>
  Attempt attempt(Claim &&claim) {
    std::int64_t r = pick.below(job.total);
    std::size_t e = 0;
    while (e < job.counts.size() && r >= job.counts[e]) r -= job.counts[e++];
    path = nullptr, offset = -1;
    if (e >= job.paths.size()) return fail("bad path index");
    path = &job.paths[e];

    struct stat st;
    errno = 0;  // left 0 when the file opened but is not a regular one
    Train::File::Fd file{Train::File::open_regular(job.paths[e].c_str(), &st)};
    if (file.fd < 0) return fail("unable to open file", errno ? errno : not_regular);
    offset = job.offsets[e][static_cast<std::size_t>(r)];
    std::uint8_t header[Train::Battle::header_size];
    if (offset < 0 || Train::File::read_at(file.fd, header, 4, offset) < 4) return fail("bad offset read");
    if (Train::File::read_at(file.fd, header + 4, 2, offset + 4) < 2) return fail("bad frame count read");
    const std::uint32_t size = ::PKMN::Bytes::u32(header);
    if (::PKMN::Bytes::u16(header + 4) > job.max_battle_length) return Attempt::redraw;
    if (size < min_record_size) return fail("bad offset length");
    // The readers' one limit; checked before the buffer grows to the size.
    Train::Battle::check_size_limit(size);
    if (buffer.size() < size) buffer.resize(size);
    if (Train::File::read_at(file.fd, buffer.data(), size, offset) < size) {
      return fail("bad battle buffer read");
    }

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
    const std::size_t t = candidates[pick.below(candidates.size())];

    std::memcpy(battle.bytes, record.battle.data(), sizeof battle.bytes);
    std::memset(options.bytes, 0, sizeof options.bytes);
    pkmn_result result = 0x50;
    for (std::size_t u = 0; u < t; ++u) {
      pkmn_gen1_battle_options_set(&options, nullptr, nullptr, nullptr);
      result = pkmn_gen1_battle_update(&battle, record.updates[u].players[0].choice,
                                       record.updates[u].players[1].choice, &options);
    }

    const std::uint64_t row = claim();
    if (row >= job.capacity) return Attempt::stop;
    Py::Battle::EncodedFrames::write(job.buffer, row, battle,
                                     *pkmn_gen1_battle_options_chance_durations(&options), result,
                                     record.updates[t], Py::Battle::score(record.result));
    return Attempt::filled;
  }

  Attempt fail(const char *message, int error = 0) {
    report(job, message, path, offset, error);
    return Attempt::stop;
  }

  // Attempts until one fills a row or stops, or until max_failures redraws
  // in a row; false when the worker must stop.
  template <typename Claim>
  bool fill(Claim &&claim, std::uint64_t &failures) {
    while (job.errors.load() == 0) {
      if (failures >= job.max_failures) {
        report(job, "no record passes the filters");
        return false;
      }
      Attempt a;
      try {
        a = attempt(claim);
      } catch (const std::exception &e) {
        report(job, e.what(), path, offset);
        return false;
      }
      if (a == Attempt::stop) return false;
      if (a == Attempt::filled) {
        failures = 0;
        return true;
      }
      ++failures;
    }
    return false;
  }
};

}  // namespace Py::PKMN::Sampling
