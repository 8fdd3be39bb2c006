/*
 * Searches for one side's best choice against a foe whose moves all come from greedy_index, so
 * only the searching side's choices are explored. The player's choose seeds run, which walks the
 * tree from the root once per iteration, adds at most one node, values the leaf and credits that
 * value along the path. Nodes, child table and path are reused between runs, so run must reset
 * them together before iterating. The answer is the root choice tried most often, reported in the
 * same SearchOutput form as the two-sided search.
 */
#include "search/best_response.h"

#include <cmath>
#include <cstring>

#include "search/registry.h"

namespace search {

namespace {

constexpr size_t RNG_OFFSET = 376;  // battle: the engine's 64-bit seed, last
// As in Search's open tree: lines where nobody has a choice would otherwise
// grow by one node an iteration.
constexpr size_t MAX_DEPTH = 16;

// The result packs a request for each side, so the half passed to the engine must match player p.
uint8_t choices_of(const pkmn_gen1_battle &b, pkmn_result r, int p, pkmn_choice *out) {
  return pkmn_gen1_battle_choices(&b, static_cast<pkmn_player>(p), p ? pkmn_result_p2(r) : pkmn_result_p1(r),
                                  out, MAX_ACTIONS);
}

}  // namespace

GreedyResponseSearch::GreedyResponseSearch(const GreedyResponseOptions &options)
    : options_(options), children_(static_cast<size_t>(options.iterations) + 1) {
  // One root plus one possible node per iteration. The vector is not resized during a run, so
  // references into it stay valid while the tree grows.
  nodes_.resize(static_cast<size_t>(options.iterations) + 1);
  path_.reserve(MAX_DEPTH + 1);
  std::memset(&engine_options_, 0, sizeof engine_options_);
}

// UCB1 over the node's choices. Untried ones go first in list order, so every count is nonzero by
// the time it divides. With exploration 0.05, 100 visits and a count of 25, the bonus is 0.05 *
// sqrt(4.605 / 25), about 0.021.
int GreedyResponseSearch::select(const Node &n) const {
  for (int a = 0; a < n.k; ++a)
    if (!n.count[a]) return a;
  const double log_n = std::log(static_cast<double>(n.visits));
  int best = 0;
  double top = -1e300;
  for (int a = 0; a < n.k; ++a) {
    const double u = n.sum[a] / n.count[a] + options_.exploration * std::sqrt(log_n / n.count[a]);
    if (u > top) top = u, best = a;
  }
  return best;
}

const SearchOutput &GreedyResponseSearch::run(const pkmn_gen1_battle &battle, pkmn_result result,
                                              pkmn_player player, uint64_t seed,
                                              const pkmn_gen1_chance_durations *durations) {
  const int me = player, foe = 1 - me;
  pkmn_gen1_chance_durations start{};
  if (durations) start = *durations;
  // Goes with resetting used_ below: an edge surviving from the last run would lead to a node this
  // run has not filled.
  children_.new_run();
  Rng rng{seed};
  SearchOutput &o = out_;
  o = SearchOutput{};
  for (int p = 0; p < 2; ++p) o.k[p] = choices_of(battle, result, p, o.choices[p]);
  // Only reported as the foe's policy; inside the loop the foe's root choice is picked afresh each
  // iteration.
  const uint32_t foe_pick = greedy_index(battle, foe, o.choices[foe], o.k[foe], rng);

  used_ = 1;
  Node &root = nodes_[0];
  std::memset(&root, 0, sizeof root);
  root.k = o.k[me];
  std::memcpy(root.choices, o.choices[me], sizeof root.choices);
  // With one choice there is nothing to find out.
  const uint32_t iterations = root.k < 2 ? 0 : options_.iterations;
  double total = 0;
  for (uint32_t it = 0; it < iterations; ++it) {
    pkmn_gen1_battle s = battle;
    *pkmn_gen1_battle_options_chance_durations(&engine_options_) = start;
    // With foresight the copy keeps the battle's own seed, so every iteration meets the rolls that
    // seed gives. Otherwise each iteration gets fresh chance.
    if (!options_.foresight) {
      const uint64_t chance = rng.next();
      std::memcpy(s.bytes + RNG_OFFSET, &chance, 8);
    }
    path_.clear();
    pkmn_result r = result;
    uint32_t node = 0;
    double v;  // player 1's
    for (;;) {
      const Node &n = nodes_[node];
      const uint8_t a = static_cast<uint8_t>(n.k < 2 ? 0 : select(n));
      pkmn_choice foe_choices[MAX_ACTIONS];
      const uint8_t foe_k = choices_of(s, r, foe, foe_choices);
      const pkmn_choice theirs = foe_choices[greedy_index(s, foe, foe_choices, foe_k, rng)];
      path_.push_back({node, a});
      pkmn_gen1_battle_options_set(&engine_options_, nullptr, nullptr, nullptr);
      // The engine takes player 1's choice first, whichever side is searching.
      r = me == 0 ? pkmn_gen1_battle_update(&s, n.choices[a], theirs, &engine_options_)
                  : pkmn_gen1_battle_update(&s, theirs, n.choices[a], &engine_options_);
      if (line_ended(s, r, v)) break;
      if (path_.size() >= MAX_DEPTH) {
        v = hp_value(s);
        break;
      }
      pkmn_choice c[2][MAX_ACTIONS] = {};
      uint8_t k[2];
      for (int p = 0; p < 2; ++p) k[p] = choices_of(s, r, p, c[p]);
      bool found;
      // The edge holds only the searcher's choice. Different foe replies that leave the same
      // choice lists and result share a child.
      uint32_t *child = children_.find(node, a, decision_key(c, k, r), found);
      if (!found) {
        // One node an iteration at most, so there is always room.
        Node &made = nodes_[used_];
        std::memset(&made, 0, sizeof made);
        made.k = k[me];
        std::memcpy(made.choices, c[me], sizeof made.choices);
        *child = used_++;
        // The new node is not on the path, so its counts stay 0 until a later iteration passes
        // through it.
        v = hp_value(s);
        break;
      }
      node = *child;
    }
    // Sums are kept from the searcher's side: a v of 0.7 counts as 0.3 when player 2 searches.
    const float mine = static_cast<float>(me == 0 ? v : 1.0 - v);
    for (const Step &step : path_) {
      Node &n = nodes_[step.node];
      // Visits and the choice's count rise together, so visits equals the sum of counts that
      // select's logarithm relies on.
      ++n.visits;
      ++n.count[step.a];
      n.sum[step.a] += mine;
    }
    total += v;
  }

  // Ties go to the earlier choice, and with no iterations this stays 0, the only choice.
  best_ = 0;
  for (int a = 1; a < root.k; ++a)
    if (root.count[a] > root.count[best_]) best_ = a;
  o.iterations = iterations;
  o.empirical_value = iterations ? total / iterations : hp_value(battle);
  const double best_mean = root.count[best_] ? root.sum[best_] / root.count[best_] : 0.5;
  // Turned back to player 1's view: a best mean of 0.6 for player 2 is reported as 0.4.
  o.nash_value = !iterations ? o.empirical_value : me == 0 ? best_mean : 1.0 - best_mean;
  for (int a = 0; a < o.k[me]; ++a)
    o.empirical_policy[me][a] = iterations ? double(root.count[a]) / iterations : 1.0 / o.k[me];
  o.empirical_policy[foe][foe_pick] = 1.0;
  // No matrix is solved here; both policy fields hold the same visit shares.
  std::memcpy(o.nash_policy, o.empirical_policy, sizeof o.nash_policy);
  return o;
}

pkmn_choice GreedyResponsePlayer::choose(const pkmn_gen1_battle &battle, pkmn_result result,
                                         pkmn_player player, Rng &rng) {
  last_ = &search_.run(battle, result, player, rng.next());
  return last_->choices[player][search_.best()];
}

pkmn_choice GreedyResponsePlayer::choose(const pkmn_gen1_battle &battle,
                                         const pkmn_gen1_chance_durations &durations, pkmn_result result,
                                         pkmn_player player, Rng &rng) {
  last_ = &search_.run(battle, result, player, rng.next(), &durations);
  return last_->choices[player][search_.best()];
}

PlayerKind greedy_response_kind() {
  using Type = PlayerOption::Type;
  std::vector<PlayerOption> options = {
      {"iterations", Type::Count, "1000", 1, 1 << 24, {}, "iterations a choice (about 100 bytes each)"},
      {"foresight", Type::Choice, "no", 0, 0, {"no", "yes"}, "yes: the search sees the battle's own rolls"},
      {"exploration", Type::Number, "0.05", 0, 100, {}, "UCB1's constant"},
  };
  return {"oracle-greedy",
          "measurement only, not a fair player: a search that knows its opponent plays greedy (a best "
          "response to it)",
          std::move(options), [](const PlayerSettings &s) {
            GreedyResponseOptions o;
            // The option's upper bound of 2^24 fits both a double and uint32_t exactly, so the
            // cast loses nothing.
            o.iterations = static_cast<uint32_t>(s.number("iterations"));
            o.foresight = s.text("foresight") == "yes";
            o.exploration = s.number("exploration");
            return std::unique_ptr<Player>(std::make_unique<GreedyResponsePlayer>(o));
          }};
}

}  // namespace search
