#pragma once

// Many live battles stepped at once by worker threads, each battle's
// observation written into its row of one batch the caller owns. A battle
// that ends is replaced at once by a new one (its done flag, reward and
// result describe the battle that ended; its row the new battle's start).
//
// Every battle draws its teams, its engine seed and its opponent's picks
// from its own stream, derived from the reset seed, its index and its
// episode number: the same seed gives the same battles for any thread count.
// The opponent itself is one per thread (a searching player holds a large
// tree), and so is player 1's built-in player when there is one, so a player
// must keep nothing from one choice to the next that changes its choices.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encode/frame_schema.h"
#include "live/battle.h"
#include "live/player.h"
#include "live/rng.h"

namespace Live {

// The batch's memory, row-major with the leading dimension the battle.
struct BatchView {
  Encode::Schema::Rows<Encode::Battle::Columns::frame> frame;  // the observation, as Frame::write fills it
  std::uint8_t *choices;  // [n, 2, 9]: legal choice bytes, 0 past the count
  bool *mask;             // [n, 2, 9]
  std::uint8_t *counts;   // [n, 2]
  float *reward;          // [n, 2]
  bool *done;             // [n]
  std::uint8_t *result;   // [n]: result byte of the battle that ended, else 0
  std::uint32_t *turn;    // [n]: updates of the battle in the row
};

// Asked on the calling thread between battles and while it waits for the
// others, every `every` of a call: true stops the call at each thread's next
// battle (a Ctrl-C, say). No fn: never asked.
struct Interrupt {
  bool (*fn)(void *) = nullptr;
  void *data = nullptr;
  std::chrono::nanoseconds every = std::chrono::milliseconds(100);
};

class Stepper {
 public:
  // threads >= 1 (at most size are used). opponent: a built-in player's
  // name for player 2, or empty when the caller chooses for it; player the
  // same for player 1 (its picks drawn before the opponent's).
  Stepper(std::size_t size, std::size_t threads, const std::string &opponent, const std::string &player = {});
  ~Stepper();
  Stepper(const Stepper &) = delete;
  Stepper &operator=(const Stepper &) = delete;

  std::size_t size() const { return slots_.size(); }
  std::size_t threads() const { return threads_; }
  bool has_opponent() const { return !opponent_.empty(); }
  bool has_player() const { return !player_.empty(); }
  // Actions per battle: one for each player without a built-in player, in
  // player order.
  std::size_t width() const { return std::size_t{!has_player()} + std::size_t{!has_opponent()}; }
  bool started() const { return started_; }
  // The last reset or step was interrupted: its battles are partly stepped
  // (rows, seeds and flags of different steps), so only reset() goes on.
  bool interrupted() const { return interrupted_; }
  // The seed of the battle now in row i: Battle::random(seed) is that battle.
  std::uint64_t battle_seed(std::size_t i) const { return slots_[i].seed; }

  // Every battle anew from seed; writes every row. Both calls return false
  // when the interrupt stopped them (then interrupted() until a whole reset).
  bool reset(std::uint64_t seed, const BatchView &view, const Interrupt &interrupt = {});
  // An empty string when actions (size x width indices into the legal
  // lists) are all legal, else the first fault in words.
  std::string check(const std::int64_t *actions) const;
  // One update of every battle, with actions already checked.
  bool step(const std::int64_t *actions, const BatchView &view, const Interrupt &interrupt = {});

 private:
  struct Slot {
    std::optional<Battle> battle;
    Rng rng{0};
    std::uint64_t stream = 0;
    std::uint64_t seed = 0;
    std::uint64_t episode = 0;
  };

  void begin(Slot &slot);
  void observe(std::size_t i, const BatchView &view);
  void reset_range(std::size_t thread, std::size_t begin, std::size_t end, const BatchView &view);
  void step_range(std::size_t thread, std::size_t begin, std::size_t end, const std::int64_t *actions,
                  const BatchView &view);
  // Runs job(thread, begin, end) over chunks of the battles on every
  // thread, the calling one (thread 0) included; rethrows the first
  // exception a chunk raised. False when the interrupt stopped it.
  template <typename Job>
  bool run(Job &&job, const Interrupt &interrupt);
  // Whether thread t should stop before its next battle; thread 0 asks the
  // interrupt when it is due.
  bool halted(std::size_t t);
  void work(std::size_t t);
  // Takes chunks, its own slice's first, until none is left.
  void drain(std::size_t t);

  std::vector<Slot> slots_;
  // Legal-choice counts of every battle, two bytes a battle, kept apart from
  // the battles so that check() on the calling thread reads a few cache
  // lines rather than one line of every battle the workers last wrote.
  std::vector<std::uint8_t> counts_;
  std::size_t threads_;
  std::string opponent_;
  std::vector<std::unique_ptr<Player>> opponents_;  // one per thread, or none
  std::string player_;
  std::vector<std::unique_ptr<Player>> players_;  // player 1's, one per thread, or none
  bool started_ = false;
  bool interrupted_ = false;

  // Workers and the caller poll before sleeping on the condition
  // variables: steps come back to back in a training loop, and a wake-up
  // through the kernel costs more than a small batch takes to step. A
  // worker polls for about as long as the caller last took between two
  // steps (bounded), so a tight loop never sleeps and a slow one does.
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  // Each on a cache line of its own: workers poll generation_ while the
  // others count down pending_.
  alignas(64) std::atomic<std::uint64_t> generation_{0};
  alignas(64) std::atomic<std::size_t> pending_{0};
  alignas(64) std::atomic<std::int64_t> poll_ns_{0};
  std::chrono::steady_clock::time_point last_end_{};
  // Every thread has a home slice of the battles, taken in chunks from its
  // cursor, so a battle's state and row stay in one core's cache from step
  // to step; a thread done with its own slice takes chunks of the others',
  // so one the system preempts holds up only the chunk it is in.
  struct alignas(64) Cursor {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
  };
  std::unique_ptr<Cursor[]> cursors_;
  std::size_t chunk_ = 1;
  bool stop_ = false;  // under mutex_
  // Set once the interrupt said stop; every thread polls it between battles.
  alignas(64) std::atomic<bool> halt_{false};
  const Interrupt *interrupt_ = nullptr;
  std::chrono::steady_clock::time_point next_ask_{};
  void (*job_)(void *, std::size_t, std::size_t, std::size_t) = nullptr;
  void *job_data_ = nullptr;
  std::vector<std::exception_ptr> errors_;
};

}  // namespace Live
