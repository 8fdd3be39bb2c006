#pragma once

// The worker pool behind sample, sample_seeded and read_build_trajectories:
// the threads and the waits that look at Ctrl-C (the row claims are
// sampling/rows.h). Each call supplies only its per-row work; the pool owns
// the rest:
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

#include "sampling/rows.h"

namespace Py {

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
