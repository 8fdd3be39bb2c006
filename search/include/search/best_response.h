// A measuring instrument, not a fair player: a tree search for one side that
// knows its opponent plays as GreedyPlayer does. The opponent's choice at
// every node is greedy's choice in the iteration's own position, so the tree
// is one player's and its most-visited choice approximates a best response
// to greedy. Nothing plays better against greedy than a best response, so
// what this scores against greedy is an estimate of what any player can.
//
// With foresight the iterations keep the battle's own generator instead of
// drawing their own chance: the search sees every roll the battle will make
// (a clairvoyant best response, an upper reference for any fair player).
// Only greedy's draw when nothing it has does damage stays unknown.
//
// Nodes are open-loop, as in Search's Tree::Open: a child per own choice and
// per pair of legal-choice lists that resulted. Own choices are picked by
// UCB1 on the mean values (the HP evaluation at new leaves, the result at
// the end; greedy rollouts for the leaves scored far less: 0.75 for 10
// updates, 0.65 for 40, against 0.80). Nodes and the child table are allocated once for
// the configured iterations; a run allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "pkmn.h"
#include "search/child_table.h"
#include "search/mcts.h"
#include "search/players.h"
#include "search/rng.h"

namespace search {

struct PlayerKind;

struct GreedyResponseOptions {
  uint32_t iterations = 1000;
  bool foresight = false;
  // UCB1's constant: value differences between choices are rarely above a
  // tenth, so the textbook sqrt(2) would spread 1,000 iterations evenly
  // (from 0.03 to 0.1 it scores alike against greedy; 1 scores 0.06 less).
  double exploration = 0.05;
};

class GreedyResponseSearch {
 public:
  explicit GreedyResponseSearch(const GreedyResponseOptions &options);

  // Searches for `player` the battle reached by `result` (type 0), with all
  // chance but the battle's own (with foresight) drawn from `seed`. The
  // output's policies are, for `player`, the root's visit shares and, for
  // the opponent, greedy's choice at the root; its values are player 1's.
  const SearchOutput &run(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                          uint64_t seed, const pkmn_gen1_chance_durations *durations = nullptr);
  // Index of the most-visited root choice of the last run (the first among
  // equals).
  int best() const { return best_; }
  const GreedyResponseOptions &options() const { return options_; }

 private:
  struct Node {
    uint32_t visits;
    uint32_t count[MAX_ACTIONS];
    float sum[MAX_ACTIONS];  // of `player`'s values through each choice
    uint8_t k;
    pkmn_choice choices[MAX_ACTIONS];
  };
  struct Step {
    uint32_t node;
    uint8_t a;
  };

  int select(const Node &n) const;

  GreedyResponseOptions options_;
  std::vector<Node> nodes_;
  ChildTable children_;
  std::vector<Step> path_;
  uint32_t used_ = 0;
  int best_ = 0;
  pkmn_gen1_battle_options engine_options_;
  SearchOutput out_;
};

// GreedyResponseSearch as a player: plays its most-visited choice.
class GreedyResponsePlayer final : public Player {
 public:
  explicit GreedyResponsePlayer(const GreedyResponseOptions &options) : search_(options) {}
  pkmn_choice choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                     Rng &rng) override;
  pkmn_choice choose(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                     pkmn_result result, pkmn_player player, Rng &rng) override;
  const SearchOutput *last_search() const override { return last_; }

 private:
  GreedyResponseSearch search_;
  const SearchOutput *last_ = nullptr;
};

// Its registry entry, "oracle-greedy", listed as a measurement player.
PlayerKind greedy_response_kind();

}  // namespace search
