#pragma once

// Built-in players: given a battle's state and one player's legal choices,
// pick one. The stepper keeps one per worker thread and hands it the
// battles of that thread in turn, so a pick may depend only on its
// arguments (memory reused between calls is fine) and touch nothing shared.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "live/rng.h"
#include "pkmn.h"
#include "pkmn/choices.h"

namespace Live {

class Player {
 public:
  virtual ~Player() = default;
  // The index of the pick in `choices`, the legal list of `player` (0 or 1)
  // for battle under result. rng is the battle's own stream.
  virtual std::size_t choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                             pkmn_result result, std::size_t player, const PKMN::Choices &choices,
                             Rng &rng) = 0;
};

// The names make_player accepts, in the order they are listed to users.
const std::vector<std::string> &player_names();
// Every option of the player `name` with its default as text; throws
// std::invalid_argument naming the known players for an unknown name.
std::vector<std::pair<std::string, std::string>> player_options(const std::string &name);
// A player by name, or by "name:option=value,..."; `options` (name, value
// as text) come after the spec's own. Throws std::invalid_argument naming
// the known players or options for anything else.
std::unique_ptr<Player> make_player(const std::string &spec,
                                    const std::vector<std::pair<std::string, std::string>> &options = {});

}  // namespace Live
