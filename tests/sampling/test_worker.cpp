// The sampler's workers without Python: every row they hand the writer is
// the state before its origin's turn as a replay from the record's start
// gives it, with kept states or without, on one thread or several; and each
// failure is reported once, with its code and the record it names.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "random_record.h"
#include "sampling/kept_states.h"
#include "sampling/rows.h"
#include "sampling/worker.h"
#include "train/battle_record.h"

namespace {

using Sampling::Error;

// The source of random draws given to a worker. Its state must not start at zero, since the shifts
// and xors would then give zero for ever.
struct Pick {
  std::uint64_t s;
  template <typename N>
  N below(N n) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    // Scales the 64-bit state to 0..n-1 by keeping the high half of the product: a state of 2^63
    // with n = 10 gives 5. The product needs 128 bits, or the high half would be lost.
    return static_cast<N>((static_cast<unsigned __int128>(s) * static_cast<std::uint64_t>(n)) >> 64);
  }
  // Keeps the job's own file index, so with a single file each row's origin must name file 0.
  static std::int64_t file_number(std::size_t e) { return static_cast<std::int64_t>(e); }
};

// What a worker handed over for one row, copied out so that it can be compared once the threads
// have ended.
struct Row {
  Sampling::Origin origin;
  Test::State state;
  std::uint8_t choices[2];
};

// The records of one temporary file. Entry i of each list belongs to the same record, and the
// caller removes the file.
struct Records {
  std::string path;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<Train::Battle::CompressedFrames> parsed;
  std::vector<std::int32_t> offsets, frames;
};

Records write_file(const std::vector<std::uint64_t> &seeds) {
  Records r;
  // mkstemp replaces the X's in place, so the name must be a writable array and is read only after
  // the call.
  char name[] = "/tmp/sampling_test_XXXXXX";
  const int fd = ::mkstemp(name);
  r.path = name;
  std::int32_t at = 0;
  for (std::uint64_t seed : seeds) {
    r.bytes.push_back(Test::play(seed));
    const auto &b = r.bytes.back();
    // A short write would shift the records behind it away from their offsets, so the test stops
    // at once.
    if (::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) std::abort();
    r.parsed.emplace_back();
    r.parsed.back().read(b.data(), b.size());
    r.offsets.push_back(at);
    r.frames.push_back(static_cast<std::int32_t>(r.parsed.back().updates.size()));
    // Each record starts where the one before it ended, the first at 0.
    at += static_cast<std::int32_t>(b.size());
  }
  ::close(fd);
  return r;
}

// Describes the one file to a job. The length limit is set to the maximum before counting, so that
// no record is left out for its length.
void index(Sampling::Job &job, const Records &r, std::uint64_t capacity) {
  job.paths = {r.path};
  job.offsets = {std::make_shared<const std::vector<std::int32_t>>(r.offsets)};
  job.frames = {std::make_shared<const std::vector<std::int32_t>>(r.frames)};
  job.capacity = capacity;
  job.max_battle_length = UINT64_MAX;
  Sampling::count_records(job);
}

// Fills every row of the job on `threads` threads; the rows as written.
std::vector<Row> fill(Sampling::Job &job, std::size_t threads) {
  // Sized before the threads start: they write by index through a shared reference without a lock,
  // and growing the vector would move rows under them.
  std::vector<Row> rows(job.capacity);
  const std::uint64_t run = Sampling::RowRun::length_for(job.capacity, threads);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Each thread gets its own nonzero start, so the workers do not all draw the same sequence.
      Pick pick{0x9E3779B97F4A7C15ULL * (t + 1)};
      auto write = [&rows](std::uint64_t i, const Sampling::Drawn &d) {
        Row &row = rows[i];
        row.origin = d.origin;
        row.state.battle = d.battle;
        row.state.durations = d.durations;
        row.state.result = d.result;
        row.choices[0] = d.update.players[0].choice;
        row.choices[1] = d.update.players[1].choice;
      };
      Sampling::Worker worker(job, pick, write);
      // The claims object belongs to this thread but draws on the shared job, which is how the
      // workers divide the rows among them.
      Sampling::RowRun claims(job, run, job.capacity);
      std::uint64_t failures = 0;
      // The failure count lives outside the loop, so it carries over from one call to the next
      // until the worker has nothing more to do.
      while (worker.fill([&claims] { return claims.claim(); }, failures)) {}
    });
  }
  // The threads hold references to rows, run and the job, so they must end before this function
  // returns.
  for (auto &w : workers) w.join();
  return rows;
}

// Replays each record once, then looks up the state for each row's origin. A row that no worker
// wrote keeps its initial value and is compared like the others.
void check_rows(const std::vector<Row> &rows, const Records &r, const std::string &tag) {
  std::vector<std::vector<Test::State>> all;
  for (const auto &p : r.parsed) all.push_back(Test::states(p));
  std::size_t bad = 0;
  for (const Row &row : rows) {
    const auto &o = row.origin;
    // The origin is under test itself, so it is range-checked before it serves as an index.
    if (o.file != 0 || o.record < 0 || o.record >= static_cast<std::int64_t>(r.parsed.size()) || o.turn < 0 ||
        o.turn >= r.frames[static_cast<std::size_t>(o.record)]) {
      ++bad;
      continue;
    }
    const auto &want = all[static_cast<std::size_t>(o.record)][static_cast<std::size_t>(o.turn)];
    const auto &update =
        r.parsed[static_cast<std::size_t>(o.record)].updates[static_cast<std::size_t>(o.turn)];
    // Compares the byte arrays and the result one by one, so padding in the structs cannot matter.
    // The choices must be those made on the origin's turn, the update that follows the stored
    // state.
    if (std::memcmp(want.battle.bytes, row.state.battle.bytes, sizeof want.battle.bytes) != 0 ||
        std::memcmp(want.durations.bytes, row.state.durations.bytes, sizeof want.durations.bytes) != 0 ||
        want.result != row.state.result || update.players[0].choice != row.choices[0] ||
        update.players[1].choice != row.choices[1]) {
      ++bad;
    }
  }
  check::that(bad == 0, tag + ": " + std::to_string(bad) + " rows are not their origin's state");
}

}  // namespace

int main() {
  const Records r = write_file({3, 11, 29, 41});

  // Replayed from the start, then with states kept every 3 turns (the first
  // passes keep them, the later ones restore them), on one and four threads.
  Sampling::StateCache cache;
  // One cache serves all passes with kept states, so the four-thread passes start with what the
  // single-thread ones stored.
  cache.reset(3, 1u << 30);
  for (int every : {0, 3}) {
    for (std::size_t threads : {1u, 4u}) {
      // Without kept states a second pass would only repeat the first, so one is enough.
      for (int pass = 0; pass < (every ? 3 : 1); ++pass) {
        Sampling::Job job;
        index(job, r, 600);
        job.every = static_cast<std::uint32_t>(every);
        if (every) job.states = {cache.slots(r.path, r.offsets, r.frames)};
        const auto rows = fill(job, threads);
        const std::string tag = "every " + std::to_string(every) + ", " + std::to_string(threads) +
                                " threads, pass " + std::to_string(pass);
        check::that(job.errors.load() == 0, tag + ": " + job.failure.message);
        check_rows(rows, r, tag);
      }
    }
  }
  std::size_t kept = 0;
  // A slot may still be null, which counts as nothing kept.
  for (const auto &slot : cache.files.at(r.path)->slots) kept += slot ? slot->count.load() : 0;
  // The row checks would also pass if each state were replayed from the start, so this shows that
  // the cache was really filled.
  check::that(kept > 0, "states were kept");

  // Failures: the first is kept, with its code and the record it names.
  struct Case {
    const char *what;
    // Changes a correctly indexed job in one respect; the lambdas below capture nothing, so they
    // convert to this plain pointer.
    void (*spoil)(Sampling::Job &);
    Error code;
    std::int64_t offset;   // -1: not one record's
    bool numbers = false;  // the text carries numbers after the cause's
  };
  const Case cases[] = {
      {"a missing file", [](Sampling::Job &j) { j.paths[0] += ".missing"; }, Error::unable_to_open_file, -1},
      {"an offset inside a record (its bytes read as a huge size)",
       [](Sampling::Job &j) {
         // Offset 100 falls in the battle bytes of the first record, whose header part alone is
         // 391 bytes. Offsets and frames are both replaced, so that they still describe the same
         // single record.
         j.offsets[0] = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{100});
         j.frames[0] = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{1});
       },
       Error::record_size_above_limit, 100, true},
      {"an offset past the end",
       [](Sampling::Job &j) {
         // 1 << 30 still fits the 32-bit offset but lies far beyond the file: four records of at
         // most 300 updates of 83 bytes come to about 100 kB.
         j.offsets[0] = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{1 << 30});
         j.frames[0] = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{1});
       },
       Error::bad_offset_read, 1 << 30},
      {"no record short enough", [](Sampling::Job &j) { j.max_battle_length = 0; },
       Error::no_record_passes_the_filters, -1},
  };
  for (const Case &c : cases) {
    Sampling::Job job;
    index(job, r, 50);
    job.keep_failure = true;
    c.spoil(job);
    // index counted the job before it was spoiled, so the counts must be taken again from the
    // changed lists and limit.
    Sampling::count_records(job);
    if (c.code == Error::no_record_passes_the_filters) job.max_failures = 500;
    fill(job, 3);
    const std::string tag = std::string(c.what) + ": ";
    // Three workers may run into the same cause, so more than one error is allowed, while the
    // checks below look at the single failure kept.
    check::that(job.errors.load() >= 1, tag + "reported");
    check::that(job.failure.code == c.code, tag + "code " + job.failure.message);
    // A text with numbers is compared by its opening words only; the others must match the code's
    // message exactly.
    check::that(c.numbers ? job.failure.message.starts_with("record size ")
                          : job.failure.message == Train::message(c.code),
                tag + "text " + job.failure.message);
    check::that(job.failure.offset == c.offset, tag + "offset " + std::to_string(job.failure.offset));
    // A path is expected when a record is at fault or the file cannot be opened, but not when the
    // filters leave nothing to draw.
    check::that((job.failure.path != nullptr) == (c.offset >= 0 || c.code == Error::unable_to_open_file),
                tag + "names the file");
    // errno belongs to the thread that failed, so its value has to reach this thread through the
    // job.
    if (c.code == Error::unable_to_open_file) check::that(job.failure.error == ENOENT, tag + "errno");
  }
  // The missing-file case changed only the job's copy of the path, so this still names the real
  // file.
  std::remove(r.path.c_str());
  return check::finish("test_worker");
}
