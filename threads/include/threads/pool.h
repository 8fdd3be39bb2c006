#pragma once

// The one thread pool: the module's samplers, trajectory reader and live
// stepper, and the writer tool's battles, run their work on it. Plain C++,
// no Python: the module's Ctrl-C checks and interpreter lock are a layer over
// it (cpp/py/worker_pool.h).
//
// A pool of n threads runs one task at a time: start(task) calls task(i) on
// every thread i in [0, n) and returns at once, so the caller may do a share
// of its own; wait() returns once every thread is done, calling tick() on
// the caller every `every` meanwhile (a Ctrl-C check, say), and hands back
// the first exception a thread's task raised. stop() asks the tasks to end
// early; they see it through stopping(), and a task that raises asks it too.
//
// Threads poll before they sleep: calls come back to back in a training
// loop, and a wake-up through the kernel costs more than a small batch takes
// to step. A thread polls for about twice as long as the caller last took
// between two calls (bounded), so a tight loop never sleeps and a slow one
// does.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace Threads {

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Polls ready() for up to `limit`; whether it turned true.
template <typename Ready>
bool spin_until(std::chrono::nanoseconds limit, Ready &&ready) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

class Pool {
 public:
  // The least and most a thread polls before it sleeps.
  static constexpr std::chrono::nanoseconds min_poll = std::chrono::microseconds(50);
  static constexpr std::chrono::nanoseconds max_poll = std::chrono::microseconds(1000);

  // Starts up to `threads` threads. One that cannot be started ends the
  // starting: the pool runs on those it has, and start_error() says why.
  explicit Pool(std::size_t threads) : errors_(threads) {
    poll_ns_.store(min_poll.count(), std::memory_order_relaxed);
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      try {
        workers_.emplace_back(&Pool::work, this, i);
      } catch (...) {
        start_error_ = std::current_exception();
        break;
      }
    }
    errors_.resize(workers_.size());
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    for (auto &w : workers_) w.join();
  }

  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;

  // The threads started, and why the rest were not (null when all were).
  std::size_t threads() const { return workers_.size(); }
  std::exception_ptr start_error() const { return start_error_; }

  // Calls task(i) on every thread i; the task must outlive the next wait().
  // Clears stop() and the last call's exceptions first.
  template <typename Task>
  void start(Task &task) {
    using T = std::remove_reference_t<Task>;
    stop_.store(false, std::memory_order_relaxed);
    if (workers_.empty()) return;
    for (auto &e : errors_) e = nullptr;
    task_ = [](void *d, std::size_t i) { (*static_cast<T *>(d))(i); };
    task_data_ = const_cast<void *>(static_cast<const void *>(&task));
    // The threads' next poll: twice the caller's time between its last two
    // calls, when that is short enough to be worth waiting for.
    const auto gap = 2 * (std::chrono::steady_clock::now() - last_end_);
    const auto poll = gap <= max_poll ? std::max<std::chrono::nanoseconds>(gap, min_poll) : min_poll;
    poll_ns_.store(poll.count(), std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.store(workers_.size(), std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
  }

  // Returns once the task has ended on every thread, calling tick() every
  // `every` while it waits; the first exception (lowest thread) or null.
  template <typename Tick>
  std::exception_ptr wait(std::chrono::nanoseconds every, Tick &&tick) {
    if (workers_.empty()) return nullptr;
    const auto all_done = [&] { return pending_.load(std::memory_order_acquire) == 0; };
    if (!spin_until(max_poll, all_done)) {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!finished_.wait_for(lock, every, all_done)) {
        lock.unlock();
        tick();
        lock.lock();
      }
    }
    last_end_ = std::chrono::steady_clock::now();
    for (auto &e : errors_) {
      if (e) return e;
    }
    return nullptr;
  }

  std::exception_ptr wait() {
    return wait(std::chrono::hours(1), [] {});
  }

  // Asks the running task to end early; any thread may ask.
  void stop() { stop_.store(true, std::memory_order_relaxed); }
  bool stopping() const { return stop_.load(std::memory_order_relaxed); }

 private:
  void work(std::size_t i) {
    std::uint64_t seen = 0;
    for (;;) {
      const std::chrono::nanoseconds poll(poll_ns_.load(std::memory_order_relaxed));
      const bool ready =
          spin_until(poll, [&] { return generation_.load(std::memory_order_acquire) != seen; });
      if (!ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return closing_ || generation_.load(std::memory_order_acquire) != seen; });
        if (closing_) return;
      }
      seen = generation_.load(std::memory_order_acquire);
      try {
        task_(task_data_, i);
      } catch (...) {
        errors_[i] = std::current_exception();
        stop();
      }
      if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_one();
      }
    }
  }

  std::vector<std::thread> workers_;
  std::exception_ptr start_error_;
  std::vector<std::exception_ptr> errors_;  // one per thread, the last call's
  void (*task_)(void *, std::size_t) = nullptr;
  void *task_data_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  bool closing_ = false;  // under mutex_
  // Each on a cache line of its own: threads poll generation_ while the
  // others count down pending_, and the tasks poll stop_.
  alignas(64) std::atomic<std::uint64_t> generation_{0};
  alignas(64) std::atomic<std::size_t> pending_{0};
  alignas(64) std::atomic<std::int64_t> poll_ns_{0};
  alignas(64) std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point last_end_{};
};

}  // namespace Threads
