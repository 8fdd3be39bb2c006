/*
 * Steps a batch of battles in parallel: run() publishes a job and cuts the battles into one slice
 * per thread, and the caller works as thread 0 beside the threads waiting in work(). drain() takes
 * chunks from the shared cursors and hands them to reset_range() or step_range(), which fill each
 * battle's row through observe(). A whole reset() must come before step(), and check() must have
 * passed the actions, because step() indexes with them directly. An exception is kept per thread
 * and rethrown on the caller once every worker is done.
 */
#include "live/stepper.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace Live {

namespace {
constexpr std::size_t I = 18;  // [2, 9] per battle: the choices and the mask
// Battles whose one-byte entries fill a cache line.
constexpr std::size_t align_battles = 64;
// The least and most a thread polls before it sleeps.
constexpr auto min_poll = std::chrono::microseconds(50);
constexpr auto max_poll = std::chrono::microseconds(1000);
}  // namespace

Stepper::Stepper(std::size_t size, std::size_t threads, const std::string &opponent,
                 const std::string &player)
    : slots_(size),
      counts_(2 * size),
      threads_(std::max<std::size_t>(1, std::min(threads, size))),
      opponent_(opponent),
      player_(player),
      errors_(threads_) {
  // threads_ was already raised to at least 1 above, so the raw argument is what has to be tested.
  if (threads == 0) throw std::invalid_argument("threads must be at least 1");
  // About eight chunks a thread: few enough that taking one costs nothing,
  // enough that a late thread leaves little for the others to wait on. A
  // whole number of 64 battles when there are enough, so that two threads
  // never write one cache line of the one-byte-a-battle arrays.
  chunk_ = std::clamp<std::size_t>(size / (8 * threads_), 1, 256);
  // With 4 threads, 3200 battles give 3200 / 32 = 100, cut to 64; 640 give 20, which stays as it
  // is.
  if (chunk_ >= align_battles) chunk_ -= chunk_ % align_battles;
  poll_ns_.store(std::chrono::nanoseconds(min_poll).count(), std::memory_order_relaxed);
  cursors_ = std::make_unique<Cursor[]>(threads_);
  if (has_opponent()) {
    for (std::size_t t = 0; t < threads_; ++t) opponents_.push_back(make_player(opponent));
  }
  if (has_player()) {
    for (std::size_t t = 0; t < threads_; ++t) players_.push_back(make_player(player));
  }
  workers_.reserve(threads_ - 1);
  try {
    for (std::size_t t = 1; t < threads_; ++t) workers_.emplace_back(&Stepper::work, this, t);
  } catch (...) {
    {
      // The destructor does not run when a constructor throws, and destroying a joinable
      // std::thread ends the program, so the workers already started are stopped and joined here.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto &w : workers_) w.join();
    throw;
  }
}

Stepper::~Stepper() {
  {
    // Set under the mutex so that a worker between testing its condition and falling asleep cannot
    // miss the wake-up. A worker that is still polling notices stop_ only once its poll runs out.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto &w : workers_) w.join();
}

namespace {
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Polls ready() for up to `limit`; whether it turned true.
template <typename Ready>
bool spin_until(std::chrono::nanoseconds limit, Ready &&ready) {
  // The clock is read once per 64 polls, so the wait can overshoot the limit by a round, and even
  // a zero limit polls 64 times.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}
}  // namespace

void Stepper::work(std::size_t t) {
  // Equals the initial generation_, so a job published before this thread first gets here still
  // counts as new.
  std::uint64_t seen = 0;
  for (;;) {
    const std::chrono::nanoseconds poll(poll_ns_.load(std::memory_order_relaxed));
    const bool ready = spin_until(poll, [&] { return generation_.load(std::memory_order_acquire) != seen; });
    if (!ready) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_acquire) != seen; });
      if (stop_) return;
    }
    // The acquire pairs with the release in run() and makes the job and cursors visible. The
    // generation cannot move on again before this worker has counted itself down, so no job is
    // skipped.
    seen = generation_.load(std::memory_order_acquire);
    drain(t);
    // fetch_sub returns the old value, so 1 means this was the last worker. Taking the mutex
    // before notifying keeps the caller from missing the signal between its test and its sleep.
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_one();
    }
  }
}

void Stepper::drain(std::size_t t) {
  try {
    for (std::size_t k = 0; k < threads_; ++k) {
      // k = 0 is the home slice; of 4 threads, thread 2 visits slices 2, 3, 0, 1.
      Cursor &c = cursors_[(t + k) % threads_];
      for (;;) {
        // Threads that find a slice empty still push next past end, which is harmless because a
        // start at or beyond end is refused. Relaxed order is enough: the counter only divides up
        // indices.
        const std::size_t b = c.next.fetch_add(chunk_, std::memory_order_relaxed);
        if (b >= c.end) break;
        job_(job_data_, t, b, std::min(c.end, b + chunk_));
      }
    }
  } catch (...) {
    // An exception that left a worker's thread function would end the program, so it is stored for
    // run() to rethrow.
    errors_[t] = std::current_exception();
    // The others stop at their next chunk.
    for (std::size_t u = 0; u < threads_; ++u) {
      cursors_[u].next.store(cursors_[u].end, std::memory_order_relaxed);
    }
  }
}

bool Stepper::halted(std::size_t t) {
  if (halt_.load(std::memory_order_relaxed)) return true;
  // Only thread 0 gets past this line, so next_ask_ needs no synchronisation and the callback runs
  // on the calling thread alone.
  if (t != 0 || !interrupt_->fn) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_ask_) return false;
  next_ask_ = now + interrupt_->every;
  if (!interrupt_->fn(interrupt_->data)) return false;
  halt_.store(true, std::memory_order_relaxed);
  return true;
}

template <typename Job>
bool Stepper::run(Job &&job, const Interrupt &interrupt) {
  using J = std::remove_reference_t<Job>;
  for (auto &e : errors_) e = nullptr;
  interrupt_ = &interrupt;
  halt_.store(false, std::memory_order_relaxed);
  next_ask_ = std::chrono::steady_clock::now() + interrupt.every;
  // Hides the job's type behind a plain function pointer that the workers can call. The job itself
  // stays in the caller's frame, so run() has to wait for the workers before it returns.
  job_ = [](void *d, std::size_t t, std::size_t b, std::size_t e) { (*static_cast<J *>(d))(t, b, e); };
  job_data_ = &job;
  const std::size_t n = slots_.size();
  // Home slices start on whole cache lines of the one-byte arrays too.
  const auto edge = [&](std::size_t u) {
    // For 1000 battles on 3 threads the raw edges 333 and 666 round down to 320 and 640; the last
    // edge stays at 1000 so that no battle is dropped.
    const std::size_t e = n * u / threads_;
    return u == threads_ || n < align_battles * threads_ ? e : e - e % align_battles;
  };
  for (std::size_t u = 0; u < threads_; ++u) {
    cursors_[u].next.store(edge(u), std::memory_order_relaxed);
    cursors_[u].end = edge(u + 1);
  }
  if (threads_ > 1) {
    // The workers' next poll: twice the caller's time between its last two
    // calls, when that is short enough to be worth waiting for.
    const auto now = std::chrono::steady_clock::now();
    // A 200 us pause gives a 400 us poll, and a 10 us pause is raised to 50. A 600 us pause would
    // give 1200, over the maximum, so it falls back to 50.
    const auto gap = 2 * (now - last_end_);
    const auto poll = gap <= max_poll ? std::max<std::chrono::nanoseconds>(gap, min_poll)
                                      : std::chrono::nanoseconds(min_poll);
    poll_ns_.store(poll.count(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    // Must precede the new generation, or a quick worker would count down a stale value. The mutex
    // keeps a worker about to sleep from missing the change.
    pending_.store(threads_ - 1, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
  }
  if (threads_ > 1) wake_.notify_all();
  drain(0);
  if (threads_ > 1) {
    const auto all_done = [&] { return pending_.load(std::memory_order_acquire) == 0; };
    if (!spin_until(max_poll, all_done)) {
      std::unique_lock<std::mutex> lock(mutex_);
      // Sleeping in periods of interrupt.every lets the interrupt still be asked while other
      // threads finish. The lock is released around the callback so that the last worker can take
      // it to notify.
      while (!finished_.wait_for(lock, interrupt.every, all_done)) {
        lock.unlock();
        halted(0);
        lock.lock();
      }
    }
    last_end_ = std::chrono::steady_clock::now();
  }
  // If several threads failed, the one with the lowest index is reported and the rest are dropped.
  for (auto &e : errors_) {
    if (e) std::rethrow_exception(e);
  }
  const bool stopped = halt_.load(std::memory_order_relaxed);
  interrupted_ = stopped;
  return !stopped;
}

void Stepper::begin(Slot &slot) {
  // The seed depends only on the slot's stream and episode number, not on which thread runs this.
  // The increment gives the row's next battle a different seed.
  const std::uint64_t seed = derive(slot.stream, slot.episode++);
  slot.battle.emplace(Battle::random(seed));
  slot.seed = seed;
  slot.rng = Rng{derive(seed, 1)};
}

void Stepper::observe(std::size_t i, const BatchView &view) {
  const Battle &b = *slots_[i].battle;
  b.encode(view.frame.row(i));
  for (std::size_t p = 0; p < 2; ++p) {
    const PKMN::Choices &list = b.choices(p);
    // Battle 2, player index 1 starts at 18 * 2 + 9 = 45. All nine entries are written each time,
    // which clears what a longer list left behind.
    std::uint8_t *bytes = view.choices + I * i + 9 * p;
    bool *mask = view.mask + I * i + 9 * p;
    for (std::size_t c = 0; c < 9; ++c) {
      const bool legal = c < list.size();
      bytes[c] = legal ? list[c] : 0;
      mask[c] = legal;
    }
    view.counts[2 * i + p] = counts_[2 * i + p] = static_cast<std::uint8_t>(list.size());
  }
  view.turn[i] = b.turn();
}

void Stepper::reset_range(std::size_t thread, std::size_t begin_, std::size_t end, const BatchView &view) {
  for (std::size_t i = begin_; i < end && !halted(thread); ++i) {
    Slot &s = slots_[i];
    // Restarting the count makes a repeated reset with the same seed give the same battles.
    s.episode = 0;
    begin(s);
    view.reward[2 * i] = view.reward[2 * i + 1] = 0.0f;
    view.done[i] = false;
    view.result[i] = 0;
    observe(i, view);
  }
}

bool Stepper::reset(std::uint64_t seed, const BatchView &view, const Interrupt &interrupt) {
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].stream = derive(seed, i);
  // A reset cut short leaves started_ false, so check() refuses actions until a whole one
  // succeeds.
  started_ = run([&](std::size_t t, std::size_t b, std::size_t e) { reset_range(t, b, e, view); }, interrupt);
  return started_;
}

std::string Stepper::check(const std::int64_t *actions) const {
  if (!started_) return "reset() must be called before step()";
  const std::size_t w = width();
  // With a built-in player 1 only, w is 1 and first is 1, so the single column is checked against
  // player index 1. With both built in, w is 0 and actions is never read.
  const std::size_t first = has_player() ? 1 : 0;  // the first player the caller chooses for
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    for (std::size_t c = 0; c < w; ++c) {
      const std::size_t p = first + c;
      const std::int64_t a = actions[w * i + c];
      const std::size_t k = counts_[2 * i + p];
      if (a < 0 || static_cast<std::uint64_t>(a) >= k) {
        return "battle " + std::to_string(i) + ", player " + std::to_string(p + 1) + ": action " +
               std::to_string(a) + " is not one of its " + std::to_string(k) + " legal choices";
      }
    }
  }
  return {};
}

void Stepper::step_range(std::size_t thread, std::size_t begin_, std::size_t end, const std::int64_t *actions,
                         const BatchView &view) {
  const std::size_t w = width();
  Player *opponent = has_opponent() ? opponents_[thread].get() : nullptr;
  Player *player = has_player() ? players_[thread].get() : nullptr;
  for (std::size_t i = begin_; i < end && !halted(thread); ++i) {
    Slot &s = slots_[i];
    Battle &b = *s.battle;
    // Both picks draw from s.rng, so swapping their order would change the battles a seed gives.
    const std::size_t a1 = player
                               ? player->choose(b.state(), b.durations(), b.result(), 0, b.choices(0), s.rng)
                               : static_cast<std::size_t>(actions[w * i]);
    // w - 1 is the last column: the second when the caller chooses for both players, the only one
    // when it chooses just for player 2.
    const std::size_t a2 =
        opponent ? opponent->choose(b.state(), b.durations(), b.result(), 1, b.choices(1), s.rng)
                 : static_cast<std::size_t>(actions[w * i + w - 1]);
    if (b.update_index(a1, a2) != Refusal::none) {
      throw std::runtime_error("battle " + std::to_string(i) + ": the engine refused choices it listed");
    }
    // The outcome has to be read before begin() replaces the battle; observe() below then
    // describes the new one.
    if (b.finished()) {
      view.reward[2 * i] = reward(b.result(), 0);
      view.reward[2 * i + 1] = reward(b.result(), 1);
      view.done[i] = true;
      view.result[i] = b.result();
      begin(s);
    } else {
      view.reward[2 * i] = view.reward[2 * i + 1] = 0.0f;
      view.done[i] = false;
      view.result[i] = 0;
    }
    observe(i, view);
  }
}

bool Stepper::step(const std::int64_t *actions, const BatchView &view, const Interrupt &interrupt) {
  const bool whole = run(
      [&](std::size_t t, std::size_t b, std::size_t e) { step_range(t, b, e, actions, view); }, interrupt);
  // Some battles have moved on and others have not, so check() must refuse further actions until a
  // reset.
  if (!whole) started_ = false;
  return whole;
}

}  // namespace Live
