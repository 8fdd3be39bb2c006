#pragma once

// The calling thread's side of a worker pool. The interpreter lock stays
// held throughout, so no Python code runs while workers write through raw
// pointers into arrays. Ctrl-C is still looked at a few times a second: the
// workers are stopped and joined first, and only then does its handler (Python
// code, which could change those arrays) run. A handler that raises
// (KeyboardInterrupt) ends the call with its exception; one that returns lets
// the job carry on with new workers.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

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

  // Whether `workers` have finished, waiting up to `timeout` (forever when
  // it is negative) for it. Needs no interpreter lock.
  bool wait_for(std::size_t workers, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto all = [&] { return done_ >= workers; };
    if (timeout.count() < 0) {
      changed_.wait(lock, all);
      return true;
    }
    return changed_.wait_for(lock, timeout, all);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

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
