#pragma once

// How a job's workers share out the rows of a buffer, with no Python in
// sight: the shared counters, runs of rows claimed a run at a time, the bound
// on useful threads and one whole line on standard error per failure. The
// samplers, the trajectory reader and their native tests use it.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Sampling {

// The counters a job's workers share: rows claimed and failures seen. Each
// on a cache line of its own, and the job's other fields (which every worker
// reads on every draw) after them: otherwise each claim would take those
// lines from every other core.
struct PoolCounters {
  alignas(64) std::atomic<std::uint64_t> rows{0};
  alignas(64) std::atomic<std::uint64_t> errors{0};
  // Rows claimed by workers that stopped before writing them (a Ctrl-C whose
  // handler returned stops them all, then new ones carry on): the next
  // workers take these before claiming more.
  std::atomic<bool> any_returned{false};
  std::mutex returned_mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> returned;  // [first, end)

  std::uint64_t claim() { return rows.fetch_add(1); }
};

// One worker's claims, taken from the shared counter a run of rows at a
// time: a row's ends share cache lines with its neighbours' (an hp row is 48
// bytes), so neighbours written by different threads at once pass those
// lines back and forth between cores. Every row returned by claim() must be
// written unless the job fails; what is left of the run when the worker ends
// goes back to the job.
class RowRun {
 public:
  // Runs of length rows, none past limit (the rows there are).
  RowRun(PoolCounters &counters, std::uint64_t length, std::uint64_t limit)
      : counters_(counters), length_(length), limit_(limit) {}
  ~RowRun() {
    const std::uint64_t end = std::min(end_, limit_);
    if (next_ >= end) return;
    std::lock_guard<std::mutex> hold(counters_.returned_mutex);
    counters_.returned.emplace_back(next_, end);
    counters_.any_returned.store(true, std::memory_order_release);
  }
  RowRun(const RowRun &) = delete;
  RowRun &operator=(const RowRun &) = delete;

  std::uint64_t claim() {
    if (next_ == end_ && !take_returned()) {
      next_ = counters_.rows.fetch_add(length_);
      end_ = next_ + length_;
    }
    return next_++;
  }

  // Runs short enough that every thread gets some (four runs each).
  static std::uint64_t length_for(std::uint64_t rows, std::uint64_t threads) {
    return std::clamp<std::uint64_t>(rows / (4 * std::max<std::uint64_t>(threads, 1)), 1, 16);
  }

 private:
  bool take_returned() {
    if (!counters_.any_returned.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> hold(counters_.returned_mutex);
    if (counters_.returned.empty()) return false;
    std::tie(next_, end_) = counters_.returned.back();
    counters_.returned.pop_back();
    if (counters_.returned.empty()) counters_.any_returned.store(false, std::memory_order_relaxed);
    return true;
  }

  PoolCounters &counters_;
  std::uint64_t length_, limit_;
  std::uint64_t next_ = 0, end_ = 0;
};

// A worker past one per row could never claim one; without this bound an
// absurd count would keep starting threads for hours.
inline std::uint64_t bound_threads(std::uint64_t threads, std::uint64_t rows) {
  return std::min<std::uint64_t>(threads, std::max<std::uint64_t>(rows, 1));
}

// One line on standard error in one write, so that the lines of workers
// failing together stay whole (standard error is unbuffered).
inline void report_line(const std::string &message) {
  const std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace Sampling
