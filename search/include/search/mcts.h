// Simultaneous-move Monte Carlo tree search over the engine's battles.
//
// Every node holds one bandit per player over that player's legal choices.
// An iteration copies the root battle, gives it a seed of its own (so chance
// differs from iteration to iteration), and walks down: both bandits pick,
// the engine plays the joint choice, and the child is the one keyed by the
// joint choice and a key of what resulted:
//   Tree::Open:    both players' legal-choice lists and the result byte.
//                  Chance outcomes that leave the same decisions (a hit for
//                  more or less damage, a miss) share one node, whose
//                  statistics average over them; outcomes that change the
//                  decisions (a faint and its forced switch) get their own.
//   Tree::ByState: all battle bytes but the RNG's, and the result byte.
//                  Nearly every damage roll is a new child, so the tree
//                  stays about one turn deep.
// A key not yet in the tree becomes a new leaf and is valued by the leaf
// evaluation (the HP evaluation, a bounded random rollout, or an Evaluator
// given to the search); the value, player 1's expected score, is credited to
// every bandit on the path (player 2 receives 1 minus it).
//
// The root also keeps both players' average strategies and the mean value of
// every joint choice; its k1 x k2 matrix of those means is solved exactly for
// the Nash policies and value.
//
// Nodes and the child table are allocated once for a run of the configured
// iterations and reused by every later run: the iterations allocate nothing.
// One Search serves one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pkmn.h"
#include "search/bandit.h"
#include "search/child_table.h"
#include "search/matrix_game.h"
#include "search/rng.h"

namespace search {

enum class Leaf : uint8_t { Hp, Rollout, Greedy };
enum class PlayPolicy : uint8_t { Empirical, Nash };
enum class Tree : uint8_t { Open, ByState };
// Where a new node's bandits start from: uniform (or the evaluator's prior,
// when it has one), or greedy's damage estimate (greedy_prior).
enum class Prior : uint8_t { None, Greedy };

// The value of a leaf position for player 1 in [0, 1]. One per Search (so
// per thread); called from the search's loop, so it should allocate nothing.
// `durations` are the sleep, confusion and other counters at the leaf, kept
// by the engine from the root's along the iteration's line.
class Evaluator {
 public:
  virtual ~Evaluator() = default;
  virtual double value(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                       pkmn_result result) = 0;
  // Player `player`'s prior over its legal choices (the engine's order) at
  // the battle of the last value() call, or null when there is none. With
  // SearchOptions::prior_weight above 0 a new node's bandits start from it.
  virtual const float *prior(int player) const {
    (void)player;
    return nullptr;
  }
};

struct SearchOptions {
  uint32_t iterations = 1000;
  Selector selector = Selector::Exp3;
  // Uniform exploration mixed into every bandit's strategy; below 0: the
  // selector's default (0.1 for Exp3, 0.05 for regret matching).
  float exploration = -1;
  Leaf leaf = Leaf::Hp;
  // A rollout (Leaf::Rollout random, Leaf::Greedy both sides greedy) plays
  // at most this many updates, then the HP evaluation values where it ends.
  uint32_t rollout_updates = 20;
  // The player's choice is drawn from this policy raised to 1 / temperature
  // (0: its most likely choice). The Nash policy plays stronger at 1,000
  // iterations; its mixed equilibria still explore.
  PlayPolicy play = PlayPolicy::Nash;
  double temperature = 1.0;
  Tree tree = Tree::Open;
  // How strongly a new node's bandits lean to the evaluator's prior at first
  // (see bandit_prior); 0 starts them uniform.
  float prior_weight = 0;
  // Prior::Greedy starts both players' bandits at every new node from
  // greedy_prior, in place of any evaluator's prior.
  Prior prior = Prior::None;
  // Looked at before every iteration: once true, a run ends with the
  // iterations done so far (a search of millions of iterations takes
  // minutes, too long to wait for when asked to stop).
  const std::atomic<bool> *stop = nullptr;
};

// What one search says about a position. Values are player 1's expected
// score (1 a win, 0 a loss, 0.5 a draw); entry i of a policy belongs to
// choice i of the player's legal-choice list, in the engine's order.
struct SearchOutput {
  uint32_t iterations = 0;
  uint8_t k[2] = {1, 1};
  pkmn_choice choices[2][MAX_ACTIONS] = {};
  double empirical_value = 0.5;                  // mean backed-up value at the root
  double nash_value = 0.5;                       // of the root's matrix of mean joint values
  double empirical_policy[2][MAX_ACTIONS] = {};  // average strategies
  double nash_policy[2][MAX_ACTIONS] = {};
};

// The HP evaluation: 0.5 + (f1 - f2) / 2, f the share of a side's total
// maximum HP its party has left, each member's HP weighted by its status
// (asleep or frozen 0.5, paralysed 0.75, poisoned or burned 0.9).
double hp_value(const pkmn_gen1_battle &battle);

// 1, 0 or 0.5 for a finished battle's result (win, loss, anything else).
double result_score(pkmn_result result);

// Whether the update that gave `r` ends an iteration's line, and its value
// then: the result's score, or for an update the engine refused (listed
// choices never are) the battle as it stands.
inline bool line_ended(const pkmn_gen1_battle &battle, pkmn_result r, double &value) {
  if (r == PKMN_RESULT_ERROR) return value = hp_value(battle), true;
  if (pkmn_result_type(r) != PKMN_RESULT_NONE) return value = result_score(r), true;
  return false;
}

class Search {
 public:
  // `leaf`, when given, values every leaf in place of options.leaf.
  explicit Search(const SearchOptions &options, std::unique_ptr<Evaluator> leaf = nullptr);

  // Searches the battle reached by `result` (whose type must be 0) for
  // options.iterations iterations, drawing all chance from `seed`; every
  // iteration starts from the root's chance durations (none running when
  // null). The reference stays valid until the next call.
  const SearchOutput &run(const pkmn_gen1_battle &battle, pkmn_result result, uint64_t seed,
                          const pkmn_gen1_chance_durations *durations = nullptr);

  const SearchOptions &options() const { return options_; }
  // Runs from now on end early once *flag is true (see SearchOptions::stop).
  void stop_when(const std::atomic<bool> *flag) { options_.stop = flag; }
  // Nodes the last run made (the root included).
  uint32_t nodes() const { return used_; }
  // Of the last run: the mean count of tree nodes an iteration passed
  // through (the root counts 1), and the length of the line that follows
  // the most-visited child from the root (a root without children: 0).
  // For measuring; the second scans the child table.
  double mean_depth() const;
  uint32_t principal_depth() const;

 private:
  struct Node {
    float stat[2][MAX_ACTIONS];
    float value_sum;  // of player 1's values backed up through here
    uint32_t visits;
    uint8_t k[2];
    pkmn_choice choices[2][MAX_ACTIONS];
  };
  struct Step {
    uint32_t node;
    uint8_t a[2];
    float p[2];
  };

  uint32_t make_node(const pkmn_gen1_battle &battle, pkmn_result result);
  uint32_t make_node(const pkmn_choice (&choices)[2][MAX_ACTIONS], const uint8_t k[2]);
  double leaf_value(pkmn_gen1_battle &battle, pkmn_result result, Rng &rng);
  // Starts the node's bandits from the evaluator's prior of its last call.
  void lean_to_prior(Node &n);
  // Starts the node's bandits from greedy's estimate at `battle`.
  void lean_to_greedy(Node &n, const pkmn_gen1_battle &battle);

  SearchOptions options_;
  std::unique_ptr<Evaluator> evaluator_;
  float gamma_;
  uint64_t depth_sum_ = 0;
  std::vector<Node> nodes_;
  ChildTable children_;
  std::vector<Step> path_;
  uint32_t used_ = 0;
  pkmn_gen1_battle_options engine_options_;
  SearchOutput out_;
  // Root statistics.
  double average_[2][MAX_ACTIONS];
  double joint_sum_[MAX_ACTIONS * MAX_ACTIONS];
  uint32_t joint_count_[MAX_ACTIONS * MAX_ACTIONS];
};

}  // namespace search
