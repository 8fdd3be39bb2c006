// The players that choose for one side of a battle: random, greedy and
// search. One interface, so the writer tool and a live battle can drive any
// of them the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "pkmn.h"
#include "search/mcts.h"
#include "search/rng.h"

namespace search {

class Player {
 public:
  virtual ~Player() = default;
  // Player `player`'s choice, one of the engine's legal choices for the
  // battle reached by `result` (type 0), drawing what it needs from rng.
  virtual pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                             Rng &rng) = 0;
  // The same, knowing the battle's chance durations (the engine's options
  // object keeps them); players that read no counters ignore them.
  virtual pkmn_choice choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                             pkmn_result result, pkmn_player player, Rng &rng) {
    (void)durations;
    return choose(battle, result, player, rng);
  }
  // The search behind the last choose, or null for a player that does not
  // search.
  virtual const SearchOutput *last_search() const { return nullptr; }
};

// Greedy's score of each of choices[0..k) for `player`, into scores[k]: a
// move's expected damage (power x accuracy, STAB, type effectiveness against
// the foe's active types; 0 for a status move), a switch's HP share in
// thousandths when there is no move to make, else -1.
void greedy_scores(const pkmn_gen1_battle &battle, int player, const pkmn_choice *choices, uint32_t k,
                   int64_t *scores);

// Each of choices[0..k)'s share of greedy's best score, into share[k]: 0
// for a choice that scores nothing (a status move, a switch), all 0 (and
// false returned) when nothing scores.
bool greedy_shares(const pkmn_gen1_battle &battle, int player, const pkmn_choice *choices, uint32_t k,
                   float *share);

// The greedy prior's temperature: a bandit started from it at weight w
// weighs each choice exp(share x w / 0.3), so at the search's default
// weight (0.3, the network prior's too) the best move weighs e times a
// status move. Stronger leans played worse (see the README).
constexpr float GREEDY_PRIOR_TEMPERATURE = 0.3f;

// The greedy prior's logits, into logit[k]: greedy_shares over
// GREEDY_PRIOR_TEMPERATURE; false (and all 0) when nothing scores. The
// search starts its bandits from these.
bool greedy_logits(const pkmn_gen1_battle &battle, int player, const pkmn_choice *choices, uint32_t k,
                   float *logit);

// A prior over choices[0..k) from greedy's estimate, into prior[k]: the
// softmax of greedy_logits (uniform when nothing scores, as greedy's own
// draw is).
void greedy_prior(const pkmn_gen1_battle &battle, int player, const pkmn_choice *choices, uint32_t k,
                  float *prior);

// Legal choices of `player` for the battle reached by `result`, into out[9];
// returns their count.
uint8_t legal_choices(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                      pkmn_choice out[MAX_ACTIONS]);

// The greedy player's pick among choices[0..k) for `player` (see
// GreedyPlayer): the index, drawing from rng only when nothing scores.
uint32_t greedy_index(const pkmn_gen1_battle &battle, int player, const pkmn_choice *choices, uint32_t k,
                      Rng &rng);

// Uniform over the legal choices: one rng.below(k).
class RandomPlayer final : public Player {
 public:
  using Player::choose;
  pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                     Rng &rng) override;
};

// The move with the most expected damage (power x accuracy, with STAB and
// type effectiveness against the foe's active types); a forced switch goes to
// the healthiest bench member by HP share. When nothing scores it takes a
// random choice (one rng.below(k)), so two greedy players cannot stall.
class GreedyPlayer final : public Player {
 public:
  using Player::choose;
  pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                     Rng &rng) override;
};

// Searches, then draws its choice from the configured policy at the
// configured temperature. One search also serves both sides of a self-play
// turn: analyse once, then pick for each player.
class SearchPlayer final : public Player {
 public:
  // `leaf`, when given, values the search's leaves (see Search).
  explicit SearchPlayer(const SearchOptions &options, std::unique_ptr<Evaluator> leaf = nullptr)
      : search_(options, std::move(leaf)) {}

  pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                     Rng &rng) override {
    return pick(analyse(battle, result, rng), player, rng);
  }
  pkmn_choice choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                     pkmn_result result, pkmn_player player, Rng &rng) override {
    return pick(analyse(battle, result, rng, &durations), player, rng);
  }
  const SearchOutput *last_search() const override { return last_; }

  // One search of the position, seeded by one draw of rng.
  const SearchOutput &analyse(const pkmn_gen1_battle &battle, pkmn_result result, Rng &rng,
                              const pkmn_gen1_chance_durations *durations = nullptr) {
    last_ = &search_.run(battle, result, rng.next(), durations);
    return *last_;
  }
  // Player `player`'s choice drawn from a search's output (one draw of rng
  // unless the player has one choice or the temperature is 0).
  pkmn_choice pick(const SearchOutput &out, pkmn_player player, Rng &rng) const;

  const SearchOptions &options() const { return search_.options(); }
  void stop_when(const std::atomic<bool> *flag) { search_.stop_when(flag); }

 private:
  Search search_;
  const SearchOutput *last_ = nullptr;
};

// A player by name: "random", "greedy" or "search" (with these options);
// null for any other name.
std::unique_ptr<Player> make_player(std::string_view kind, const SearchOptions &options = {});

// Index drawn from policy^(1 / temperature) over k entries; temperature 0
// takes the first most likely entry without drawing.
int sample_policy(const double *policy, int k, double temperature, Rng &rng);

// k probabilities as 16-bit fractions of 65535 that sum to exactly 65535:
// each rounded down, the remainder handed out by the largest fractional
// parts (earlier entries first among equals). A single entry is 65535.
void quantise_policy(const double *policy, int k, uint16_t *out);

// A value in [0, 1] as the nearest fraction of 65535 (clamped).
uint16_t quantise_value(double value);

}  // namespace search
