#pragma once

// The sampler's per-row work, shared by its drivers (sample, sample_seeded,
// encode_turns): a Job holds the index as plain arrays and the shared
// counters; a Worker draws a record, reads it, frames its updates and picks
// a turn, restores the nearest kept state, replays to the turn and writes
// one row. The drivers differ only in how a row is claimed, where the random
// numbers come from, what happens to a failure and what the row is written
// into. No Python here: the drivers prepare the job before any worker runs.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pkmn.h"
#include "sampling/drawn.h"
#include "sampling/kept_states.h"
#include "sampling/rows.h"
#include "train/battle_record.h"
#include "train/errors.h"
#include "train/file.h"
#include "train/replay_engine.h"

namespace Sampling {

using Train::Error;
using Train::message;

// The first failure of a job, kept for the caller to raise.
struct Failure {
  std::string message;
  std::optional<Error> code;          // none for a failure not the reader's (memory)
  const std::string *path = nullptr;  // into Job::paths; null: not one file's
  std::int64_t offset = -1;           // the record's, when known
  int error = 0;                      // errno of a failed open, or not_regular
};

constexpr int not_regular = -1;

// Read-only inputs prepared on the calling thread, and the shared counters.
struct Job : PoolCounters {
  // The index, as the drivers copied it: file e's paths[e], its records'
  // offsets and frame counts, and ends[e] the records of files 0 to e.
  std::vector<std::string> paths;
  std::vector<std::int64_t> ends;
  std::vector<std::shared_ptr<const std::vector<std::int32_t>>> offsets;
  std::vector<std::shared_ptr<const std::vector<std::int32_t>>> frames;
  std::int64_t total = 0;
  std::uint64_t capacity = 0;
  std::uint64_t max_battle_length = 0;
  std::uint64_t min_iterations = 0;
  std::uint64_t max_failures = 0;
  // Each file opened once per call, on its first draw.
  std::unique_ptr<Train::File::Shared> files;
  // Kept engine states, aligned with offsets; empty when none are kept.
  std::vector<std::shared_ptr<StateCache::File>> states;
  std::uint32_t every = 0;
  // Failures are printed on standard error unless kept: then the first one
  // goes to `failure`, which only its claimant writes.
  bool keep_failure = false;
  std::atomic<bool> failure_claimed{false};
  Failure failure;
};

// A worker that makes this many attempts in a row without filling a row
// concludes that no record passes the filters. With every record drawn
// uniformly, a single eligible record among `total` is missed by 64 * total
// draws in a row with probability about e^-64, so a real data set with rare
// eligible records never trips this; a data set with none stops after a
// bounded number of file reads.
inline std::uint64_t max_failed_attempts(std::uint64_t total_records) {
  constexpr std::uint64_t floor = 100000;
  const std::uint64_t bound = total_records > (UINT64_MAX / 64) ? UINT64_MAX : 64 * total_records;
  return bound < floor ? floor : bound;
}

// Counts the records of the job's index (ends, total) and sets the bound on
// failed attempts; the index's paths, offsets and frames set beforehand.
inline void count_records(Job &job) {
  job.ends.clear();
  job.total = 0;
  for (const auto &offsets : job.offsets) {
    job.total += static_cast<std::int64_t>(offsets->size());
    job.ends.push_back(job.total);
  }
  job.max_failures = max_failed_attempts(static_cast<std::uint64_t>(job.total));
  job.files = std::make_unique<Train::File::Shared>(job.paths.size());
}

inline void report(Job &job, const char *message, std::optional<Error> code = std::nullopt,
                   const std::string *path = nullptr, std::int64_t offset = -1, int error = 0) {
  if (job.keep_failure) {
    if (!job.failure_claimed.exchange(true)) {
      job.failure = {message, code, path, offset, error};
    }
  } else {
    // An open that ran out of descriptors or memory says so.
    report_line(std::string(message) + Train::File::exhaustion(error));
  }
  job.errors.fetch_add(1);
}

enum class Attempt { filled, redraw, stop };

// Pick is the source of random numbers: below(n) is uniform in [0, n);
// file_number(e) is how the row's origin numbers the job's file e.
// Write is write(row, drawn): fills the row, or throws to fail the job.
template <typename Pick, typename Write>
struct Worker {
  Worker(Job &j, Pick &p, Write w) : job(j), pick(p), write(w) {}

  Job &job;
  Pick &pick;
  Write write;
  // Grown to the largest record read, then reused: nothing is allocated per
  // draw once the worker has warmed up.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(first_read);
  std::vector<std::uint32_t> starts;  // of each update of the record read
  std::vector<std::uint32_t> candidates;
  Train::Battle::CompressedFrames::Update update{};
  Train::Battle::Replay engine;
  // The record being read, for failures that name it.
  const std::string *path = nullptr;
  std::int64_t offset = -1;

  // The draw in progress, from stage to stage.
  struct Draw {
    std::size_t file = 0;     // e, in the job's index
    std::int64_t record = 0;  // within the file
    std::uint32_t size = 0;
    std::uint16_t frames = 0;
    RecordStates *kept = nullptr;  // its kept states, if any
    bool drawn_early = false;      // the turn drawn before the walk
    std::size_t turn = 0;
    std::uint64_t fingerprint = 0;
    std::size_t from = 0;  // the turn the replay starts at
    std::uint32_t have = 0;
    bool keeping = false;
  } d;

  // Most records fit in one read of this many bytes.
  static constexpr std::size_t first_read = 8192;
  // Records up to this long are read in one read when their length is known.
  static constexpr std::size_t longest_first_read = 65536;

  // How much of record r of file e (at offset) to read first: up to where
  // the index puts the next record (or the file's end) when that gap is
  // plausible, as it is in an index that lists records in file order (get's
  // does), else first_read. Only a guess: a shorter read is completed, a
  // longer one costs a few bytes.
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
    if (const Attempt a = read(); a != Attempt::filled) return a;
    if (const Attempt a = frame(); a != Attempt::filled) return a;
    restore();
    replay();
    const std::uint64_t row = claim();
    if (row >= job.capacity) return Attempt::stop;
    write(row, Drawn{engine.battle,
                     engine.durations(),
                     engine.result,
                     update,
                     buffer[Train::Battle::result_offset],
                     {pick.file_number(d.file), d.record, static_cast<std::int64_t>(d.turn)}});
    return Attempt::filled;
  }

  // Read: draws a record and reads it whole into buffer (filled: go on).
  Attempt read() {
    namespace Record = Train::Battle;
    std::int64_t r = pick.below(job.total);
    // The file whose draws r falls among, and r within it.
    const std::size_t e =
        static_cast<std::size_t>(std::upper_bound(job.ends.begin(), job.ends.end(), r) - job.ends.begin());
    if (e > 0) r -= job.ends[e - 1];
    path = nullptr, offset = -1;
    if (e >= job.paths.size()) return fail(Error::bad_path_index);
    path = &job.paths[e];
    d = Draw{};
    d.file = e;
    d.record = r;

    const int fd = job.files->get(e, job.paths[e].c_str());
    if (fd < 0) return fail(Error::unable_to_open_file, errno ? errno : not_regular);
    offset = (*job.offsets[e])[static_cast<std::size_t>(r)];
    if (offset < 0) return fail(Error::bad_offset_read);
    // Its kept states, if any, fetched from memory while the record is read.
    d.kept = job.every ? job.states[e]->slots[static_cast<std::size_t>(r)].get() : nullptr;
    if (d.kept) __builtin_prefetch(d.kept);
    // The header and, for most records, the whole record (no more) in one read.
    const std::size_t want = first_length(e, static_cast<std::size_t>(r));
    if (buffer.size() < want) buffer.resize(want);
    std::size_t got = Train::File::read_at(fd, buffer.data(), want, offset);
    if (got < Record::Header::size_bytes) return fail(Error::bad_offset_read);
    if (got < Record::header_size) return fail(Error::bad_frame_count_read);
    const auto [size, frames] = Record::Header::at(buffer.data());
    if (frames > job.max_battle_length) return Attempt::redraw;
    // A size that cannot hold even the battle is taken for a wrong offset;
    // one of 384-390 is a damaged record, which walk_updates refuses later.
    if (size < Record::battle_size) return fail(Error::bad_offset_length);
    // The readers' one limit; checked before the buffer grows to the size.
    Record::check_size_limit(size);
    if (got < size) {
      if (buffer.size() < size) buffer.resize(size);
      got +=
          Train::File::read_at(fd, buffer.data() + got, size - got, offset + static_cast<std::int64_t>(got));
      if (got < size) return fail(Error::bad_battle_buffer_read);
    }
    d.size = size;
    d.frames = frames;
    return Attempt::filled;
  }

  // Frame: checks the framing of every update, picks the turn among those
  // that pass the filter on iterations (redraw: none does).
  Attempt frame() {
    namespace Record = Train::Battle;
    // With no filter on iterations every update is a candidate, and the
    // record walk below refuses a frame count that is not the update count:
    // the turn is drawn now, as it would be after the walk, so that the
    // state it replays from is fetched during the walk.
    d.drawn_early = job.min_iterations == 0 && d.frames > 0;
    d.turn = d.drawn_early ? pick.below(std::size_t{d.frames}) : 0;
    if (d.drawn_early && d.kept) {
      const std::size_t k =
          std::min<std::size_t>(d.turn / job.every, d.kept->count.load(std::memory_order_acquire));
      if (k > 0) {
        const auto *s = reinterpret_cast<const char *>(&d.kept->states[k - 1]);
        for (std::size_t at = 0; at < sizeof(KeptState); at += 64) __builtin_prefetch(s + at);
        __builtin_prefetch(s + sizeof(KeptState) - 1);
      }
    }
    // Only the drawn update is decoded (in replay); sizes 384-390 and any
    // body that would lead past the bytes read are refused here.
    const std::uint8_t *data = buffer.data();
    starts.clear();
    candidates.clear();
    Fingerprint choices(data + Record::header_size);
    const bool kept = d.kept != nullptr;
    const bool early = d.drawn_early;
    Record::walk_updates(data, d.size, [&](std::size_t i, std::size_t o, std::size_t, std::size_t) {
      starts.push_back(static_cast<std::uint32_t>(o));
      if (kept) choices.add(Record::update_choice(data + o, 0), Record::update_choice(data + o, 1));
      if (!early && Record::update_iterations(data + o) >= job.min_iterations) {
        candidates.push_back(static_cast<std::uint32_t>(i));
      }
    });
    if (!d.drawn_early) {
      if (starts.empty() || candidates.empty()) return Attempt::redraw;
      d.turn = candidates[pick.below(candidates.size())];
    }
    d.fingerprint = choices.value();
    return Attempt::filled;
  }

  // Restore: the engine at the record's start, or at the nearest kept state
  // at or before the turn; decides whether this replay keeps states.
  void restore() {
    engine.restart(buffer.data() + Train::Battle::header_size);
    RecordStates *kept = d.kept;
    if (!kept) return;
    const std::uint64_t mark = d.fingerprint;
    d.have = kept->count.load(std::memory_order_acquire);
    if (d.have > 0 && kept->fingerprint != mark) {
      d.kept = nullptr;  // states of other bytes at this offset: not ours
      return;
    }
    const std::size_t k = std::min<std::size_t>(d.turn / job.every, d.have);
    if (k > 0) {
      const KeptState &s = kept->states[k - 1];
      std::memcpy(engine.battle.bytes, s.battle, sizeof s.battle);
      std::memcpy(engine.options.bytes, s.durations, sizeof s.durations);
      engine.result = s.result;
      d.from = k * job.every;
    }
    // Keep what this replay passes and no state holds yet, unless another
    // worker is keeping this record's states right now.
    if (d.have < kept->capacity && (d.have + 1) * std::size_t{job.every} <= d.turn &&
        !kept->busy.exchange(true, std::memory_order_acquire)) {
      d.have = kept->count.load(std::memory_order_relaxed);
      if (d.have == 0) kept->fingerprint = mark;
      d.keeping = kept->fingerprint == mark;
      if (!d.keeping) kept->busy.store(false, std::memory_order_release);
    }
  }

  // Replay: steps the engine to the turn, keeping the states it passes that
  // the record lacks, and decodes the turn's update.
  void replay() {
    namespace Record = Train::Battle;
    const std::uint8_t *data = buffer.data();
    for (std::size_t u = d.from; u < d.turn; ++u) {
      keep(u);
      const std::uint8_t *p = data + starts[u];
      engine.step(Record::update_choice(p, 0), Record::update_choice(p, 1));
    }
    keep(d.turn);
    if (d.keeping) {
      d.kept->count.store(d.have, std::memory_order_release);
      d.kept->busy.store(false, std::memory_order_release);
    }
    const std::uint8_t *p = data + starts[d.turn];
    Record::CompressedFrames::decode(p, (p[0] & 15) + 1u, (p[0] >> 4) + 1u, update);
  }

  // The state before turn u, kept if it is the next one the record lacks.
  void keep(std::size_t u) {
    if (!d.keeping || u % job.every != 0 || u / job.every != std::size_t{d.have} + 1 ||
        d.have >= d.kept->capacity) {
      return;
    }
    KeptState &s = d.kept->states[d.have++];
    std::memcpy(s.battle, engine.battle.bytes, sizeof s.battle);
    std::memcpy(s.durations, engine.options.bytes, sizeof s.durations);
    s.result = engine.result;
  }

  Attempt fail(Error e, int error = 0) {
    report(job, message(e), e, path, offset, error);
    return Attempt::stop;
  }

  // Attempts until one fills a row or stops, or until max_failures redraws
  // in a row; false when the worker must stop.
  template <typename Claim>
  bool fill(Claim &&claim, std::uint64_t &failures) {
    while (job.errors.load() == 0) {
      if (failures >= job.max_failures) {
        report(job, message(Error::no_record_passes_the_filters), Error::no_record_passes_the_filters);
        return false;
      }
      Attempt a;
      try {
        a = attempt(claim);
      } catch (const Train::Failure &e) {
        report(job, e.what(), e.code, path, offset);
        return false;
      } catch (const std::exception &e) {
        report(job, e.what(), std::nullopt, path, offset);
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

}  // namespace Sampling
