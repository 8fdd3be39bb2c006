/*
 * Searches a battle in which both players choose at once, by repeated sampled play from the same
 * position. Each iteration copies the battle, gives it a new seed and walks down the tree, where
 * each player's bandit picks without seeing the other's pick. The walk stops at a finished battle,
 * a new node or the depth limit, and its value is passed back to every node on the path. Values
 * run from 0 to 1 from player 0's side. At the end the root's averages give one policy, and
 * solving the matrix of its joint payoffs gives another. Nodes, edges and the path are members
 * reused by each run.
 */
#include "search/mcts.h"

#include <cstring>

#include "pkmn_gen1_builder.h"
#include "search/players.h"

namespace search {

namespace {

constexpr size_t SIDE = PKMN_GEN1_SIDE_SIZE, MON = PKMN_GEN1_POKEMON_SIZE;
constexpr size_t STATUS = 20;       // party record: status byte
// Marks both where run writes a new seed and where state_key stops hashing. It is a multiple of 8,
// so the hash loop reads 47 whole words.
constexpr size_t RNG_OFFSET = 376;  // battle: the engine's 64-bit seed, last

// The open tree's lines end here: where neither player has a choice (two
// Pokémon locked into Rage, say) every iteration would otherwise walk one
// node deeper than the last, a thousand updates an iteration by the end of
// a run. Lines in contested positions stay far shorter (about 5 at 10,000
// iterations).
constexpr size_t MAX_OPEN_DEPTH = 16;

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Every battle byte but the RNG's, and the result: two iterations that reach
// equal keys from the same node reached the same position.
uint64_t state_key(const pkmn_gen1_battle &b, pkmn_result result) {
  // The result also says what each player is asked for next, so equal bytes with different
  // requests get different keys.
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ result;
  for (size_t i = 0; i < RNG_OFFSET; i += 8) {
    uint64_t w;
    std::memcpy(&w, b.bytes + i, 8);
    h ^= w * 0x9E3779B97F4A7C15ULL;
    h = ((h << 27) | (h >> 37)) * 0x94D049BB133111EBULL;
  }
  return mix64(h);
}

}  // namespace

// The status weight applies to current HP only, not to the maximum. A healthy side at 300 of 400
// HP against a fully paralysed one at 200 of 400 gives 0.75 and 0.375, hence 0.5 + 0.5 * 0.375 =
// 0.6875.
double hp_value(const pkmn_gen1_battle &battle) {
  double f[2];
  for (int p = 0; p < 2; ++p) {
    const uint8_t *side = battle.bytes + p * SIDE;
    double hp = 0;
    uint32_t max = 0;
    for (int i = 0; i < 6; ++i) {
      const uint8_t *mon = side + i * MON;
      const uint8_t status = mon[STATUS];
      // Sleep and freeze cost turns; paralysis speed and turns; poison and
      // burn HP the next turns will take.
      const double weight = (status & 7) || (status & 0x20) ? 0.5 : status & 0x40 ? 0.75 : status ? 0.9 : 1.0;
      hp += weight * get16(mon + PKMN_GEN1_POKEMON_HP);
      max += get16(mon + PKMN_GEN1_POKEMON_STATS);
    }
    f[p] = max ? hp / max : 0.0;
  }
  return 0.5 + 0.5 * (f[0] - f[1]);
}

// Scores for player 0; whatever is neither a win nor a loss counts as half.
double result_score(pkmn_result result) {
  switch (pkmn_result_type(result)) {
    case PKMN_RESULT_WIN:
      return 1.0;
    case PKMN_RESULT_LOSE:
      return 0.0;
    default:
      return 0.5;
  }
}

Search::Search(const SearchOptions &options, std::unique_ptr<Evaluator> leaf)
    : options_(options),
      evaluator_(std::move(leaf)),
      // One node per iteration at most, the root aside.
      children_(static_cast<size_t>(options.iterations) + 1) {
  gamma_ = options.exploration >= 0 ? options.exploration : options.selector == Selector::Exp3 ? 0.1f : 0.05f;
  const size_t nodes = static_cast<size_t>(options.iterations) + 1;
  // Sized once for the largest run and not grown later, so the Node references held in run stay
  // valid while make_node hands out new entries.
  nodes_.resize(nodes);
  path_.reserve(nodes + 1);
  std::memset(&engine_options_, 0, sizeof engine_options_);
}

// Used for the root and for nodes kept by state. The caller must check that an entry is free;
// clearing it matters because a later run reuses entries that still hold old statistics.
uint32_t Search::make_node(const pkmn_gen1_battle &battle, pkmn_result result) {
  Node &n = nodes_[used_];
  std::memset(&n, 0, sizeof n);
  n.k[0] = pkmn_gen1_battle_choices(&battle, 0, pkmn_result_p1(result), n.choices[0], MAX_ACTIONS);
  n.k[1] = pkmn_gen1_battle_choices(&battle, 1, pkmn_result_p2(result), n.choices[1], MAX_ACTIONS);
  return used_++;
}

// For the open tree, whose choices were already listed to build the key, so they are copied rather
// than asked for again.
uint32_t Search::make_node(const pkmn_choice (&choices)[2][MAX_ACTIONS], const uint8_t k[2]) {
  Node &n = nodes_[used_];
  std::memset(&n, 0, sizeof n);
  std::memcpy(n.k, k, 2);
  std::memcpy(n.choices, choices, sizeof n.choices);
  return used_++;
}

double Search::mean_depth() const { return out_.iterations ? double(depth_sum_) / out_.iterations : 0.0; }

// Follows the most visited child from the root, scanning all edges once per level. A child's index
// is above its parent's, so the walk ends. Index 0 is the root and so can stand for no child. A
// node gets no visit in the iteration that makes it, and does not count until a later one passes
// through.
uint32_t Search::principal_depth() const {
  uint32_t depth = 0;
  for (uint32_t node = 0;;) {
    uint32_t best = 0, visits = 0;
    children_.each([&](const ChildTable::Edge &e) {
      if (e.parent == node && e.child && nodes_[e.child].visits > visits)
        best = e.child, visits = nodes_[e.child].visits;
    });
    if (!visits) return depth;
    ++depth;
    node = best;
  }
}

// A supplied evaluator takes precedence over options_.leaf. A rollout plays on in the caller's
// battle, so anything needed from the position must be read before this call. A rollout that runs
// out of updates or meets an engine error is scored by the HP of wherever it stopped.
double Search::leaf_value(pkmn_gen1_battle &battle, pkmn_result result, Rng &rng) {
  if (evaluator_)
    return evaluator_->value(battle, *pkmn_gen1_battle_options_chance_durations(&engine_options_), result);
  if (options_.leaf != Leaf::Hp) {
    const bool greedy = options_.leaf == Leaf::Greedy;
    for (uint32_t t = 0; t < options_.rollout_updates; ++t) {
      pkmn_choice c[2][MAX_ACTIONS];
      const uint8_t k1 = pkmn_gen1_battle_choices(&battle, 0, pkmn_result_p1(result), c[0], MAX_ACTIONS);
      const uint8_t k2 = pkmn_gen1_battle_choices(&battle, 1, pkmn_result_p2(result), c[1], MAX_ACTIONS);
      const uint32_t a1 = greedy ? greedy_index(battle, 0, c[0], k1, rng) : rng.below(k1);
      const uint32_t a2 = greedy ? greedy_index(battle, 1, c[1], k2, rng) : rng.below(k2);
      pkmn_gen1_battle_options_set(&engine_options_, nullptr, nullptr, nullptr);
      result = pkmn_gen1_battle_update(&battle, c[0][a1], c[1][a2], &engine_options_);
      if (result == PKMN_RESULT_ERROR) break;
      if (pkmn_result_type(result) != PKMN_RESULT_NONE) return result_score(result);
    }
  }
  return hp_value(battle);
}

// prior() is not told the position: it answers for the evaluator's latest value() call, which must
// therefore have been on this node's position.
void Search::lean_to_prior(Node &n) {
  for (int p = 0; p < 2; ++p) {
    const float *prior = evaluator_->prior(p);
    if (prior && n.k[p] > 1)
      bandit_prior(options_.selector, prior, n.k[p], gamma_, options_.prior_weight, n.stat[p]);
  }
}

void Search::lean_to_greedy(Node &n, const pkmn_gen1_battle &battle) {
  for (int p = 0; p < 2; ++p) {
    if (n.k[p] < 2) continue;
    float logit[MAX_ACTIONS];
    if (!greedy_logits(battle, p, n.choices[p], n.k[p], logit)) continue;  // uniform: as started
    bandit_prior_logits(options_.selector, logit, n.k[p], gamma_, options_.prior_weight, n.stat[p]);
  }
}

// Returns a reference to out_, which the next run overwrites. Null durations mean that all start
// at zero.
const SearchOutput &Search::run(const pkmn_gen1_battle &battle, pkmn_result result, uint64_t seed,
                                const pkmn_gen1_chance_durations *durations) {
  pkmn_gen1_chance_durations start{};
  if (durations) start = *durations;
  children_.new_run();
  used_ = 0;
  // The root must be the first node made after used_ is reset, because index 0 is taken as the
  // root throughout.
  make_node(battle, result);
  std::memset(average_, 0, sizeof average_);
  std::memset(joint_sum_, 0, sizeof joint_sum_);
  std::memset(joint_count_, 0, sizeof joint_count_);

  const bool greedy = options_.prior == Prior::Greedy && options_.prior_weight > 0;
  const bool prior = !greedy && evaluator_ && options_.prior_weight > 0;
  if (greedy) lean_to_greedy(nodes_[0], battle);
  if (prior) {
    // Called for the priors it leaves behind; the value itself is dropped.
    evaluator_->value(battle, start, result);
    lean_to_prior(nodes_[0]);
  }

  Rng rng{seed};
  depth_sum_ = 0;
  const bool open = options_.tree == Tree::Open;
  const Selector selector = options_.selector;
  const std::atomic<bool> *stop = options_.stop;
  uint32_t iterations = 0;
  double total = 0;
  for (; iterations < options_.iterations; ++iterations) {
    // Tested only between iterations, so a stopped search still averages complete ones, and
    // iterations holds the number really done.
    if (stop && stop->load(std::memory_order_relaxed)) break;
    // The last iteration advanced both its battle copy and the durations in engine_options_, so
    // both are set back to the start here.
    pkmn_gen1_battle s = battle;
    *pkmn_gen1_battle_options_chance_durations(&engine_options_) = start;
    const uint64_t chance = rng.next();
    std::memcpy(s.bytes + RNG_OFFSET, &chance, 8);
    path_.clear();
    uint32_t node = 0;
    double v;
    for (;;) {
      Node &n = nodes_[node];
      // The defaults stand for a player with a single choice: index 0, taken with probability 1.
      Step step{node, {0, 0}, {1.0f, 1.0f}};
      for (int p = 0; p < 2; ++p) {
        if (n.k[p] < 2) {
          if (node == 0) average_[p][0] += 1.0;
          continue;
        }
        float sigma[MAX_ACTIONS];
        bandit_strategy(selector, n.stat[p], n.k[p], gamma_, sigma);
        const int a = bandit_sample(sigma, n.k[p], rng);
        step.a[p] = static_cast<uint8_t>(a);
        step.p[p] = sigma[a];
        // Sums the whole strategy rather than the sampled pick; dividing by the iterations later
        // gives the average policy.
        if (node == 0)
          for (int i = 0; i < n.k[p]; ++i) average_[p][i] += sigma[i];
      }
      path_.push_back(step);
      pkmn_gen1_battle_options_set(&engine_options_, nullptr, nullptr, nullptr);
      const pkmn_result r =
          pkmn_gen1_battle_update(&s, n.choices[0][step.a[0]], n.choices[1][step.a[1]], &engine_options_);
      if (line_ended(s, r, v)) break;
      if (open && path_.size() >= MAX_OPEN_DEPTH) {
        v = leaf_value(s, r, rng);
        break;
      }
      bool found;
      const uint8_t joint = static_cast<uint8_t>(step.a[0] * MAX_ACTIONS + step.a[1]);
      pkmn_choice c[2][MAX_ACTIONS] = {};
      uint8_t k[2] = {};
      uint64_t key;
      // The open tree keys on what the players may choose, so different chance outcomes that leave
      // the same choices share a node. The other tree keys on the full state and separates them.
      if (open) {
        k[0] = pkmn_gen1_battle_choices(&s, 0, pkmn_result_p1(r), c[0], MAX_ACTIONS);
        k[1] = pkmn_gen1_battle_choices(&s, 1, pkmn_result_p2(r), c[1], MAX_ACTIONS);
        key = decision_key(c, k, r);
      } else {
        key = state_key(s, r);
      }
      uint32_t *child = children_.find(node, joint, key, found);
      if (!found) {
        const bool made = used_ < nodes_.size();
        if (made)
          *child = open ? make_node(c, k) : make_node(s, r);
        else
          children_.forget_last();  // cannot happen: one node per iteration
        // Before a rollout moves s on.
        if (greedy && made) lean_to_greedy(nodes_[*child], s);
        // The order around this call matters: the greedy prior needs s before a rollout changes
        // it, the evaluator's prior needs the value() call made in here.
        v = leaf_value(s, r, rng);
        if (prior && made) lean_to_prior(nodes_[*child]);
        break;
      }
      node = *child;
    }
    const float value = static_cast<float>(v);
    depth_sum_ += path_.size();
    for (const Step &step : path_) {
      Node &n = nodes_[step.node];
      // Rewards as advantages over the node's mean so far: the same
      // expectations, but the importance weights no longer multiply a
      // reward near 0.5 that every choice shares.
      const float base = n.visits ? n.value_sum / n.visits : 0.5f;
      // One player's gain is the other's loss, hence the sign change below. With a mean of 0.6 and
      // a value of 0.9, player 0 is rewarded +0.3 and player 1 -0.3. The mean is taken before this
      // value is added to it.
      const float d = value - base;
      if (n.k[0] > 1) bandit_update(selector, n.stat[0], n.k[0], step.a[0], step.p[0], d);
      if (n.k[1] > 1) bandit_update(selector, n.stat[1], n.k[1], step.a[1], step.p[1], -d);
      n.value_sum += value;
      ++n.visits;
    }
    // The path cannot be empty, since the root's step is pushed before any exit from the walk.
    const Step &top = path_.front();
    joint_sum_[top.a[0] * MAX_ACTIONS + top.a[1]] += v;
    joint_count_[top.a[0] * MAX_ACTIONS + top.a[1]] += 1;
    total += v;
  }

  SearchOutput &o = out_;
  const Node &root = nodes_[0];
  o.iterations = iterations;
  std::memcpy(o.k, root.k, 2);
  std::memcpy(o.choices, root.choices, sizeof o.choices);
  o.empirical_value = iterations ? total / iterations : hp_value(battle);
  // A joint choice never tried counts at the root's mean.
  double matrix[MAX_ACTIONS * MAX_ACTIONS];
  for (int i = 0; i < root.k[0]; ++i)
    for (int j = 0; j < root.k[1]; ++j) {
      const int c = i * MAX_ACTIONS + j;
      matrix[c] = joint_count_[c] ? joint_sum_[c] / joint_count_[c] : o.empirical_value;
    }
  const MatrixSolution nash = solve_matrix_game(matrix, root.k[0], root.k[1]);
  o.nash_value = nash.value;
  for (int p = 0; p < 2; ++p) {
    for (int a = 0; a < MAX_ACTIONS; ++a) {
      const bool legal = a < root.k[p];
      o.empirical_policy[p][a] = !legal ? 0.0 : iterations ? average_[p][a] / iterations : 1.0 / root.k[p];
      // The matrix holds player 0's scores by row, so player 0 is the maximising row player and
      // player 1 the column player.
      o.nash_policy[p][a] = !legal ? 0.0 : p == 0 ? nash.row[a] : nash.column[a];
    }
  }
  return o;
}

}  // namespace search
