#include "live/player.h"

#include <stdexcept>

namespace Live {

namespace {
// Uniform over the legal choices.
class RandomPlayer final : public Player {
 public:
  std::size_t choose(const pkmn_gen1_battle &, const pkmn_gen1_chance_durations &, pkmn_result,
                     std::size_t, const PKMN::Choices &choices, Rng &rng) override {
    return rng.below(static_cast<std::uint32_t>(choices.size()));
  }
};
}  // namespace

const std::vector<std::string> &player_names() {
  static const std::vector<std::string> names{"random"};
  return names;
}

std::unique_ptr<Player> make_player(const std::string &name) {
  if (name == "random") return std::make_unique<RandomPlayer>();
  std::string known;
  for (const auto &n : player_names()) known += (known.empty() ? "" : ", ") + n;
  throw std::invalid_argument("unknown player '" + name + "'; the built-in players are " + known);
}

}  // namespace Live
