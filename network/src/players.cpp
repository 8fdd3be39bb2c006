/*
 * Joins the network's evaluator to the search library's player registry. Registration puts the
 * weight-file option and the "network" choices into two search kinds, then adds a kind that plays
 * straight from the policy. When a player is made, its maker checks the settings, loads the
 * weights and hands them to a NetworkPlayer, or to a NetworkLeaf inside a SearchPlayer. Both own
 * an evaluator that handles one battle at a time and overwrites its result at the next evaluation.
 */
#include "network/players.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "network/network.h"
#include "search/registry.h"

namespace network {

namespace {

using Type = search::PlayerOption::Type;

// The weights at `path`, or a refusal naming the player and the file.
std::shared_ptr<const Weights> weights_for(const search::PlayerSettings &s) {
  const std::string &path = s.text("network");
  // "none" is the fallback that extend_search gives this option, so it means that no path was set
  // and is not opened as a file.
  if (path == "none")
    throw std::invalid_argument("player '" + s.kind + "' needs option network=PATH (a weight file)");
  try {
    return Weights::load(path);
  } catch (const WeightsError &e) {
    // A file that fails to load reaches the caller as the same exception type as a missing option.
    throw std::invalid_argument("player '" + s.kind + "' option network: " + std::string(e.what()));
  }
}

// Plays from the network's policy at the battle: its likeliest legal choice
// at temperature 0, else one drawn from policy^(1 / temperature).
class NetworkPlayer final : public search::Player {
 public:
  NetworkPlayer(std::shared_ptr<const Weights> weights, double temperature)
      : evaluator_(std::move(weights), 1), temperature_(temperature) {}

  // Without durations no counter is running.
  pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                     search::Rng &rng) override {
    return choose(battle, pkmn_gen1_chance_durations{}, result, player, rng);
  }
  pkmn_choice choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                     pkmn_result result, pkmn_player player, search::Rng &rng) override {
    pkmn_choice c[search::MAX_ACTIONS];
    const uint8_t k = search::legal_choices(battle, result, player, c);
    // With a single choice the network is not run and rng is not drawn from.
    if (k < 2) return c[0];
    const Evaluator::Battle &out = evaluator_.evaluate(battle, durations, result);
    double policy[search::MAX_ACTIONS];
    // policy[i] is taken as the weight of c[i], so legal_choices and the evaluator must list the
    // choices in the same order.
    for (uint8_t i = 0; i < k; ++i) policy[i] = out.policy[player][i];
    return c[search::sample_policy(policy, k, temperature_, rng)];
  }

 private:
  Evaluator evaluator_;
  double temperature_;
};

// The network at a leaf: its value (or the HP evaluation, when only the
// prior is asked for) and both players' policies as the bandits' prior.
class NetworkLeaf final : public search::Evaluator {
 public:
  NetworkLeaf(std::shared_ptr<const Weights> weights, bool network_value)
      : evaluator_(std::move(weights), 1), network_value_(network_value) {}
  double value(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
               pkmn_result result) override {
    // One evaluation yields the value and both policies, so it runs even when the HP value is
    // returned. The pointer refers to the evaluator's own result, which the next call overwrites.
    last_ = &evaluator_.evaluate(battle, durations, result);
    return network_value_ ? last_->value : search::hp_value(battle);
  }
  // Belongs to the battle last passed to value(), so read it after that call and before the next
  // one. Null until value() has run once.
  const float *prior(int player) const override { return last_ ? last_->policy[player] : nullptr; }

 private:
  network::Evaluator evaluator_;
  bool network_value_;
  const network::Evaluator::Battle *last_ = nullptr;
};

search::PlayerOption network_option(const std::string &fallback, const std::string &about) {
  return {"network", Type::Path, fallback, 0, 0, {}, about};
}

// A search kind with the network leaf beside its own leaves.
void extend_search(const std::string &name) {
  search::PlayerKind kind = search::player_kind(name);
  // Without this check a second registration would list "network" twice and wrap the maker around
  // itself.
  for (const auto &o : kind.options)
    if (o.name == "network") return;  // registered already
  for (auto &o : kind.options)
    if (o.name == "leaf") {
      o.choices.push_back("network");
      o.about += ", or the network's value";
    }
  kind.options.push_back(network_option("none", "weight file for leaf=network or prior=network"));
  for (auto &o : kind.options)
    if (o.name == "prior") {
      o.choices.push_back("network");
      o.about += ", or the network's policy";
    }
  // The capture takes the kind's former maker before the assignment replaces it, so settings that
  // name no network still go to it.
  kind.make = [own = kind.make](const search::PlayerSettings &s) -> std::unique_ptr<search::Player> {
    const bool leaf = s.text("leaf") == "network";
    const bool prior = s.text("prior") == "network";
    if (!leaf && !prior) {
      // A path that nothing would read is refused rather than silently ignored.
      if (s.text("network") != "none")
        throw std::invalid_argument("player '" + s.kind + "' option network='" + s.text("network") +
                                    "' is read only with leaf=network or prior=network");
      return own(s);
    }
    // The evaluator values every leaf, so a rollout would never run.
    if (prior && !leaf && s.text("leaf") != "hp")
      throw std::invalid_argument("player '" + s.kind +
                                  "' option prior=network needs leaf=network or leaf=hp");
    search::SearchOptions options = search::search_options(s);
    if (prior) options.prior_weight = static_cast<float>(s.number("prior_weight"));
    // With leaf=hp and prior=network, `leaf` is false here, so the leaf returns the HP value and
    // the network supplies just the policies.
    return std::make_unique<search::SearchPlayer>(options,
                                                  std::make_unique<NetworkLeaf>(weights_for(s), leaf));
  };
  search::add_player_kind(std::move(kind));
}

}  // namespace

void register_players() {
  extend_search("search");
  extend_search("search-v1");
  search::add_player_kind(
      {"network",
       "the network's policy over the legal choices",
       {network_option("", "weight file (gen1_training.model.save_weights)"),
        {"temperature", Type::Number, "0", 0, 1e6, {}, "draw from policy^(1/T); 0 plays the likeliest"}},
       [](const search::PlayerSettings &s) -> std::unique_ptr<search::Player> {
         return std::make_unique<NetworkPlayer>(weights_for(s), s.number("temperature"));
       }});
}

}  // namespace network
