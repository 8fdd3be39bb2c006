#pragma once

// The sampler's per-row work, shared by its drivers (sample, sample_seeded):
// a Job snapshots the index on the calling thread; a Worker draws a record,
// reads and decodes it, picks a turn, replays to it and writes one row. The
// drivers differ only in how a row is claimed, where the random numbers come
// from and what happens to a failure.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pkmn.h"
#include "py/encoded_frames.h"
#include "py/sample_states.h"
#include "py/worker_pool.h"
#include "train/battle_record.h"
#include "train/errors.h"
#include "train/file.h"
#include "train/replay.h"

namespace Py::PKMN {
struct SampleIndexer;
}

namespace Py::PKMN::Sampling {

using Train::Error;
using Train::message;

// The first failure of a job, kept for the caller to raise.
struct Failure {
  std::string message;
  const std::string *path = nullptr;  // into Job::paths; null: not one file's
  std::int64_t offset = -1;           // the record's, when known
  int error = 0;                      // errno of a failed open, or not_regular
};

constexpr int not_regular = -1;

// Read-only inputs prepared on the calling thread, and the shared counters.
struct Job : Py::PoolCounters {
  std::vector<std::string> paths;
  // Records indexed in files 0 to e: file e's draws end at ends[e].
  std::vector<std::int64_t> ends;
  std::vector<std::shared_ptr<const std::vector<std::int32_t>>> offsets;
  // Each record's frame count as indexed, aligned with offsets.
  std::vector<std::shared_ptr<const std::vector<std::int32_t>>> frames;
  std::int64_t total = 0;
  Py::Battle::EncodedFrames::Rows buffer{};
  std::uint64_t capacity = 0;
  std::uint64_t max_battle_length = 0;
  std::uint64_t min_iterations = 0;
  std::uint64_t max_failures = 0;
  // Each file opened once per call, on its first draw (see snapshot).
  std::unique_ptr<Train::File::Shared> files;
  // Kept engine states (py/sample_states.h), aligned with offsets; empty
  // when the indexer keeps none.
  std::vector<std::shared_ptr<StateCache::File>> states;
  std::uint32_t every = 0;
  // Failures are printed on standard error unless kept: then the first one
  // goes to `failure`, which only its claimant writes.
  bool keep_failure = false;
  std::atomic<bool> failure_claimed{false};
  Failure failure;
};

// Copies the index into the job (paths, offsets, ends) and sets its bound
// on failed attempts; calls Python (the GIL must be held).
void snapshot(Job &job, const SampleIndexer &indexer);

inline void report(Job &job, const char *message, const std::string *path = nullptr, std::int64_t offset = -1,
                   int error = 0) {
  if (job.keep_failure) {
    if (!job.failure_claimed.exchange(true)) {
      job.failure = {message, path, offset, error};
    }
  } else {
    // An open that ran out of descriptors or memory says so.
    Py::report_line(std::string(message) + Train::File::exhaustion(error));
  }
  job.errors.fetch_add(1);
}

enum class Attempt { filled, redraw, stop };

// Pick is the source of random numbers: below(n) is uniform in [0, n);
// file_number(e) is how the row's origin numbers the job's file e.
template <typename Pick>
struct Worker {
  Worker(Job &j, Pick &p) : job(j), pick(p) {}

  Job &job;
  Pick &pick;
  // Grown to the largest record read, then reused: nothing is allocated per
  // draw once the worker has warmed up.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(first_read);
  std::vector<std::uint32_t> starts;  // of each update of the record read
  std::vector<std::uint32_t> candidates;
  Py::Battle::Update update{};
  // The record being read, for failures that name it.
  const std::string *path = nullptr;
  std::int64_t offset = -1;

  // Most records fit in one read of this many bytes.
  static constexpr std::size_t first_read = 8192;
  // Records up to this long are read in one read when their length is known.
  static constexpr std::size_t longest_first_read = 65536;

  // How much of record r of file e (at offset) to read first: up to where the index puts
  // the next record (or the file's end) when that gap is plausible, as it is
  // in an index that lists records in file order (get's does), else
  // first_read. Only a guess: a shorter read is completed, a longer one
  // costs a few bytes.
  std::size_t first_length(std::size_t e, std::size_t r) const {
    const auto &offsets = *job.offsets[e];
    const std::int64_t next = r + 1 < offsets.size() ? offsets[r + 1] : job.files->size(e);
    const std::int64_t gap = next - offset;
    if (gap < static_cast<std::int64_t>(Train::Battle::header_size) ||
        gap > static_cast<std::int64_t>(longest_first_read)) {
      return first_read;
    }
    return static_cast<std::size_t>(gap);
  }

  // One draw: a record, then a turn of it, written to the row that claim()
  // returns (a row at or past the capacity stops the worker).
  template <typename Claim>
  Attempt attempt(Claim &&claim) {
    namespace Record = Train::Battle;
    std::int64_t r = pick.below(job.total);
    // The file whose draws r falls among, and r within it.
    const std::size_t e =
        static_cast<std::size_t>(std::upper_bound(job.ends.begin(), job.ends.end(), r) - job.ends.begin());
    if (e > 0) r -= job.ends[e - 1];
    path = nullptr, offset = -1;
    if (e >= job.paths.size()) return fail(Error::bad_path_index);
    path = &job.paths[e];

    const int fd = job.files->get(e, job.paths[e].c_str());
    if (fd < 0) return fail(Error::unable_to_open_file, errno ? errno : not_regular);
    offset = (*job.offsets[e])[static_cast<std::size_t>(r)];
    if (offset < 0) return fail(Error::bad_offset_read);
    // Its kept states, if any, fetched from memory while the record is read.
    RecordStates *kept = job.every ? job.states[e]->slots[static_cast<std::size_t>(r)].get() : nullptr;
    if (kept) __builtin_prefetch(kept);
    // The header and, for most records, the whole record (no more) in one read.
    const std::size_t want = first_length(e, static_cast<std::size_t>(r));
    if (buffer.size() < want) buffer.resize(want);
    std::size_t got = Train::File::read_at(fd, buffer.data(), want, offset);
    if (got < Record::Header::size_bytes) return fail(Error::bad_offset_read);
    if (got < Record::header_size) return fail(Error::bad_frame_count_read);
    const auto [size, frames] = Record::Header::at(buffer.data());
    if (frames > job.max_battle_length) return Attempt::redraw;
    // A size that cannot hold even the battle is taken for a wrong offset;
    // one of 384-390 is a damaged record, which walk_updates refuses below.
    if (size < Record::battle_size) return fail(Error::bad_offset_length);
    // The readers' one limit; checked before the buffer grows to the size.
    Record::check_size_limit(size);
    if (got < size) {
      if (buffer.size() < size) buffer.resize(size);
      got +=
          Train::File::read_at(fd, buffer.data() + got, size - got, offset + static_cast<std::int64_t>(got));
      if (got < size) return fail(Error::bad_battle_buffer_read);
    }

    // With no filter on iterations every update is a candidate, and the
    // record walk below refuses a frame count that is not the update count:
    // the turn is drawn now, as it would be after the walk, so that the
    // state it replays from is fetched during the walk.
    const bool drawn_early = job.min_iterations == 0 && frames > 0;
    std::size_t t = drawn_early ? pick.below(std::size_t{frames}) : 0;
    if (drawn_early && kept) {
      const std::size_t k = std::min<std::size_t>(t / job.every, kept->count.load(std::memory_order_acquire));
      if (k > 0) {
        const auto *s = reinterpret_cast<const char *>(&kept->states[k - 1]);
        for (std::size_t at = 0; at < sizeof(KeptState); at += 64) __builtin_prefetch(s + at);
        __builtin_prefetch(s + sizeof(KeptState) - 1);
      }
    }

    // The framing of every update is checked, but only the drawn one is
    // decoded; sizes 384-390 and any body that would lead past the bytes
    // read are refused here.
    const std::uint8_t *data = buffer.data();
    starts.clear();
    candidates.clear();
    Fingerprint choices(data + Record::header_size);
    Record::walk_updates(data, size, [&](std::size_t i, std::size_t o, std::size_t, std::size_t) {
      starts.push_back(static_cast<std::uint32_t>(o));
      if (kept) choices.add(Record::update_choice(data + o, 0), Record::update_choice(data + o, 1));
      if (!drawn_early && Record::update_iterations(data + o) >= job.min_iterations) {
        candidates.push_back(static_cast<std::uint32_t>(i));
      }
    });
    if (!drawn_early) {
      if (starts.empty() || candidates.empty()) return Attempt::redraw;
      t = candidates[pick.below(candidates.size())];
    }

    Record::Replay engine(data + Record::header_size);
    std::size_t from = 0;  // the turn the replay starts at
    std::uint32_t have = 0;
    bool keeping = false;
    if (kept) {
      const std::uint64_t mark = choices.value();
      have = kept->count.load(std::memory_order_acquire);
      if (have > 0 && kept->fingerprint != mark) {
        kept = nullptr;  // states of other bytes at this offset: not ours
      } else {
        const std::size_t k = std::min<std::size_t>(t / job.every, have);
        if (k > 0) {
          const KeptState &s = kept->states[k - 1];
          std::memcpy(engine.battle.bytes, s.battle, sizeof s.battle);
          std::memcpy(engine.options.bytes, s.durations, sizeof s.durations);
          engine.result = s.result;
          from = k * job.every;
        }
        // Keep what this replay passes and no state holds yet, unless another
        // worker is keeping this record's states right now.
        if (have < kept->capacity && (have + 1) * std::size_t{job.every} <= t &&
            !kept->busy.exchange(true, std::memory_order_acquire)) {
          have = kept->count.load(std::memory_order_relaxed);
          if (have == 0) kept->fingerprint = mark;
          keeping = kept->fingerprint == mark;
          if (!keeping) kept->busy.store(false, std::memory_order_release);
        }
      }
    }
    // The state before turn u, kept if it is the next one the record lacks.
    auto keep = [&](std::size_t u) {
      if (!keeping || u % job.every != 0 || u / job.every != std::size_t{have} + 1 ||
          have >= kept->capacity) {
        return;
      }
      KeptState &s = kept->states[have++];
      std::memcpy(s.battle, engine.battle.bytes, sizeof s.battle);
      std::memcpy(s.durations, engine.options.bytes, sizeof s.durations);
      s.result = engine.result;
    };
    for (std::size_t u = from; u < t; ++u) {
      keep(u);
      const std::uint8_t *p = data + starts[u];
      engine.step(Record::update_choice(p, 0), Record::update_choice(p, 1));
    }
    keep(t);
    if (keeping) {
      kept->count.store(have, std::memory_order_release);
      kept->busy.store(false, std::memory_order_release);
    }
    const std::uint8_t *p = data + starts[t];
    Train::Battle::CompressedFrames::decode(p, (p[0] & 15) + 1u, (p[0] >> 4) + 1u, update);

    const std::uint64_t row = claim();
    if (row >= job.capacity) return Attempt::stop;
    Py::Battle::EncodedFrames::write(job.buffer, row, engine.battle, engine.durations(), engine.result,
                                     update, Py::Battle::score(data[Record::result_offset]),
                                     {pick.file_number(e), r, static_cast<std::int64_t>(t)});
    return Attempt::filled;
  }

  Attempt fail(Error e, int error = 0) {
    report(job, message(e), path, offset, error);
    return Attempt::stop;
  }

  // Attempts until one fills a row or stops, or until max_failures redraws
  // in a row; false when the worker must stop.
  template <typename Claim>
  bool fill(Claim &&claim, std::uint64_t &failures) {
    while (job.errors.load() == 0) {
      if (failures >= job.max_failures) {
        report(job, message(Error::no_record_passes_the_filters));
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
