#pragma once

// The calling thread's wait for its workers. The interpreter lock stays held
// throughout, but signals are looked at a few times a second: a handler that
// raises (KeyboardInterrupt for Ctrl-C) stops the workers, and the caller
// raises its exception once they have been joined.

#include <Python.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Py {

class Finished {
 public:
  // Called by each worker as its last act.
  void one() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++done_;
    }
    changed_.notify_all();
  }

  // Returns once `workers` have called one(). When a signal handler raises
  // meanwhile, calls stop() once, keeps waiting, and returns false with the
  // handler's exception set.
  template <typename Stop>
  bool wait(std::size_t workers, Stop &&stop) {
    bool raised = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return done_ >= workers; })) break;
      if (raised) continue;
      lock.unlock();
      raised = PyErr_CheckSignals() != 0;
      if (raised) stop();
      lock.lock();
    }
    return !raised;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;
};

}  // namespace Py
