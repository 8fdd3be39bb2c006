#include "live/player.h"

#include <algorithm>
#include <stdexcept>

#include "search/registry.h"

namespace Live {

namespace {
// A player of the search library, whose players name a choice byte and draw
// from a generator of the same algorithm as ours; the stream is handed over
// and taken back, so a battle's draws continue where they left off.
class LibraryPlayer final : public Player {
 public:
  LibraryPlayer(std::string name, std::unique_ptr<search::Player> player)
      : name_(std::move(name)), player_(std::move(player)) {}

  std::size_t choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &, pkmn_result result,
                     std::size_t player, const PKMN::Choices &choices, Rng &rng) override {
    search::Rng stream{rng.s};
    const pkmn_choice c = player_->choose(battle, result, static_cast<pkmn_player>(player), stream);
    rng.s = stream.s;
    const auto *at = std::find(choices.begin(), choices.end(), c);
    if (at == choices.end()) {
      throw std::runtime_error("the " + name_ + " player chose " + std::to_string(c) +
                               ", which is not a legal choice");
    }
    return static_cast<std::size_t>(at - choices.begin());
  }

 private:
  std::string name_;
  std::unique_ptr<search::Player> player_;
};
}  // namespace

const std::vector<std::string> &player_names() {
  static const std::vector<std::string> names = search::player_names();
  return names;
}

std::vector<std::pair<std::string, std::string>> player_options(const std::string &name) {
  return search::resolve_player(name, {}).values;
}

std::unique_ptr<Player> make_player(const std::string &spec,
                                    const std::vector<std::pair<std::string, std::string>> &options) {
  auto [name, given] = search::split_player_spec(spec);
  given.insert(given.end(), options.begin(), options.end());
  const search::PlayerSettings settings = search::resolve_player(name, given);
  return std::make_unique<LibraryPlayer>(settings.kind, search::make_player(settings));
}

}  // namespace Live
