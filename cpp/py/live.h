#pragma once

// Python faces of the live battles: one battle driven turn by turn (and
// recorded), a built-in player, and the vectorised stepper with its batch.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/battle.h"
#include "live/player.h"
#include "live/record.h"
#include "live/stepper.h"
#include "py/array.h"
#include "py/columns.h"

namespace Py::Live {

struct ZODIZADIVE_HIDDEN LiveBattle {
  ::Live::Battle battle;
  ::Live::Recorder recorder;

  // Teams are sequences of (species, moves) pairs.
  LiveBattle(const pybind11::object &team1, const pybind11::object &team2, std::uint64_t seed);
  explicit LiveBattle(::Live::Battle b);
  static LiveBattle random(std::uint64_t seed);

  pybind11::bytes state() const;
  pybind11::bytes durations() const;
  int result() const { return battle.result(); }
  bool finished() const { return battle.finished(); }
  std::uint32_t turn() const { return battle.turn(); }
  pybind11::list choices(int player) const;
  int update(int choice1, int choice2, const pybind11::object &policy1, const pybind11::object &policy2,
             const pybind11::object &value);
  pybind11::dict encode() const;
  pybind11::bytes record() const;
};

struct ZODIZADIVE_HIDDEN BuiltinPlayer {
  std::string name;
  std::unique_ptr<::Live::Player> player;
  ::Live::Rng rng;

  // name: a player's name or "name:option=value,..."; options (option name
  // to a number, text or path) come after the name's own.
  BuiltinPlayer(const std::string &name, std::uint64_t seed, const pybind11::kwargs &options = {});
  // The index of the pick in the player's legal list.
  std::size_t choose(const LiveBattle &battle, int player);
  static std::vector<std::string> names() { return ::Live::player_names(); }
  // Every option of the player `name` with its default, as text.
  static pybind11::dict options(const std::string &name);
};

struct ZODIZADIVE_HIDDEN BattleStepper {
  std::size_t size;
  std::optional<std::string> opponent;
  std::optional<std::string> player;              // player 1's built-in player
  Columns<Encode::Battle::Columns::frame> frame;  // pokemon, active, hp, choice_indices
  Array<std::uint8_t> choices;                    // [size, 2, 9]
  Array<bool> mask;                               // [size, 2, 9]
  Array<std::uint8_t> counts;                     // [size, 2]
  Array<float> reward;                            // [size, 2]
  Array<bool> done;                               // [size]
  Array<std::uint8_t> result;                     // [size]
  Array<std::uint32_t> turn;                      // [size]

  // threads 0: the cores this process may run on.
  BattleStepper(std::size_t size, std::size_t threads, std::optional<std::string> opponent,
                std::optional<std::string> player = std::nullopt);
  std::size_t threads() const { return stepper->threads(); }
  void reset(std::uint64_t seed);
  std::uint64_t battle_seed(std::size_t index) const;
  void step(const pybind11::object &actions);

 private:
  ::Live::BatchView view();
  // The batch's arrays, pinned for a call that releases the interpreter lock.
  std::vector<pybind11::object> pin_batch();
  // Checks and steps actions_ (the caller's copy, or none).
  void step_actions();
  std::unique_ptr<::Live::Stepper> stepper;
  std::vector<std::int64_t> actions_;  // a private copy: Python cannot change it mid-step
  std::atomic<bool> busy_{false};
};

}  // namespace Py::Live
