// The thread pool: every thread runs each started task once, calls back to
// back reuse the threads, the first exception (lowest thread) comes back and
// asks the others to stop, stop() is seen by the running task and cleared
// by the next start, and the caller's tick runs while it waits.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "threads/pool.h"

namespace {

std::string what(const std::exception_ptr &e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return x.what();
  }
}

void each_thread_once() {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
    Threads::Pool pool(n);
    CHECK_EQ(pool.threads(), n);
    CHECK(!pool.start_error());
    std::vector<std::atomic<int>> runs(n);
    auto task = [&runs](std::size_t i) { runs[i].fetch_add(1); };
    // Back to back (the threads still polling) and after a pause (asleep).
    for (int call = 0; call < 200; ++call) {
      if (call == 100) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pool.start(task);
      CHECK(!pool.wait());
    }
    for (std::size_t i = 0; i < n; ++i) CHECK_EQ(runs[i].load(), 200);
  }
}

void first_exception_carried() {
  Threads::Pool pool(4);
  std::atomic<int> stopped{0};
  auto task = [&](std::size_t i) {
    if (i == 1 || i == 3) throw std::runtime_error("thread " + std::to_string(i));
    // The others see the failure as a stop.
    while (!pool.stopping()) std::this_thread::yield();
    stopped.fetch_add(1);
  };
  pool.start(task);
  const std::exception_ptr e = pool.wait();
  CHECK(e != nullptr);
  if (e) check::that(what(e) == "thread 1", "first exception: " + what(e));
  CHECK_EQ(stopped.load(), 2);
  // The next call starts clean.
  auto fine = [](std::size_t) {};
  pool.start(fine);
  CHECK(!pool.wait());
  CHECK(!pool.stopping());
}

void stop_honoured_and_ticks_run() {
  Threads::Pool pool(3);
  std::atomic<int> ended{0};
  auto task = [&](std::size_t) {
    while (!pool.stopping()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ended.fetch_add(1);
  };
  int ticks = 0;
  pool.start(task);
  // The caller's tick asks the stop, as a Ctrl-C check would.
  CHECK(!pool.wait(std::chrono::milliseconds(2), [&] {
    if (++ticks == 3) pool.stop();
  }));
  CHECK(ticks >= 3);  // more when a thread is slow to wake
  CHECK_EQ(ended.load(), 3);
}

}  // namespace

int main() {
  each_thread_once();
  first_exception_carried();
  stop_honoured_and_ticks_run();
  return check::finish("test_pool");
}
