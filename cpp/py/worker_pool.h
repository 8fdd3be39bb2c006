#pragma once

// The worker pool behind sample, sample_seeded and read_build_trajectories.
// Each call supplies only its per-row work; the pool owns the rest:
//
//   calling thread (interpreter lock)          worker threads (no Python)
//   ---------------------------------          --------------------------
//   inputs copied out of Python objects
//   arrays captured as raw memory (Raw)
//   bound_threads(threads, rows)
//   start() ------------------------------->   loop: draw a record, read it
//                                                    claim() the next row
//                                                    (a RowRun at a time)
//                                                    write the row in place
//                                              a failure: report_line(),
//                                                    errors + 1, all stop
//   wait: Ctrl-C looked at a few times a       finished.one() as last act
//   second (stop() raises errors, so every
//   worker ends at its next draw)
//   join; rows filled, or 0 / an exception
//
// The interpreter lock stays held throughout for sample and
// read_build_trajectories, so no Python code runs while workers write
// through raw pointers into arrays; the workers are stopped and joined before
// a Ctrl-C handler (Python code, which could change those arrays) runs. A
// handler that raises (KeyboardInterrupt) ends the call with its exception;
// one that returns lets the job carry on with new workers. sample_seeded
// releases the lock instead, having pinned its arrays.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Py {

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

// Workers that have finished; each calls one() as its last act.
class Finished {
 public:
  void one() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_;
    }
    changed_.notify_all();
  }

  // Returns once `workers` have finished; false when Ctrl-C came meanwhile,
  // after which stop() was called once so that they finish soon.
  template <typename Stop>
  bool wait(std::size_t workers, Stop &&stop) {
    bool interrupted = false;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return done_ >= workers; })) {
      // Only whether it came: the handler is not run here.
      if (!interrupted && PyOS_InterruptOccurred()) {
        interrupted = true;
        stop();
      }
    }
    return !interrupted;
  }

  // The wait with the interpreter lock released (the caller released it).
  // From the main thread, signals are looked at a few times a second with
  // the lock taken for the look; when a handler raises, stop() is called and
  // false returned with its exception set once the workers are done.
  // Elsewhere (a loader's filling thread, where no handler runs) it waits.
  template <typename Stop>
  bool wait_released(std::size_t workers, bool main_thread, Stop &&stop) {
    bool interrupted = false;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto all = [&] { return done_ >= workers; };
    if (!main_thread) changed_.wait(lock, all);
    while (!all()) {
      if (changed_.wait_for(lock, std::chrono::milliseconds(100), all)) break;
      lock.unlock();
      {
        pybind11::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) interrupted = true;
      }
      lock.lock();
      if (interrupted) {
        stop();
        break;
      }
    }
    return !interrupted;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

// Starts `threads` threads into `workers`, each running body() and then
// finished.one(). A thread that cannot be started ends the starting, with
// failed(reason) called.
template <typename Body, typename Failed>
void start_workers(std::uint64_t threads, std::vector<std::thread> &workers, Finished &finished, Body &&body,
                   Failed &&failed) {
  for (std::uint64_t i = 0; i < threads; ++i) {
    try {
      // A copy per thread: this frame ends before the workers do.
      workers.emplace_back([body, &finished] {
        body();
        finished.one();
      });
    } catch (const std::system_error &e) {
      failed(e.what());
      break;
    }
  }
}

// launch(workers, finished) starts the threads into `workers`; stop() makes
// them finish at their next check; resume() undoes stop() and says whether
// the job should go on (false: it failed meanwhile).
template <typename Launch, typename Stop, typename Resume>
void run_workers(Launch &&launch, Stop &&stop, Resume &&resume) {
  for (;;) {
    Finished finished;
    std::vector<std::thread> workers;
    launch(workers, finished);
    const bool uninterrupted = finished.wait(workers.size(), stop);
    for (auto &w : workers) w.join();
    if (uninterrupted) return;
    // Ctrl-C goes back to its handler, now that no worker runs.
    PyErr_SetInterruptEx(SIGINT);
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
    if (!resume()) return;
  }
}

}  // namespace Py
