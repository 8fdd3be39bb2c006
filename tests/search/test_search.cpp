// The matrix-game solver, the bandits' convergence, and the tree search on
// real battles (well-formed output, determinism, no allocation once warm).
//
// `test_search solve` instead reads games from standard input, one per line
// as "rows columns a00 a01 ...", and prints "value row... column..." for
// each, so another solver can check this one.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "check.h"
#include "count_allocations.h"
#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "positions.h"
#include "search/bandit.h"
#include "search/matrix_game.h"
#include "search/mcts.h"
#include "search/players.h"

namespace {

using namespace search;

void check(bool ok, const std::string &what) { check::that(ok, what); }

struct Game {
  const char *name;
  int rows, columns;
  std::vector<double> a;  // row-major, rows x columns
  double value;
  std::vector<double> row, column;  // the unique equilibrium; empty: not checked
};

std::vector<double> padded(const Game &g) {
  std::vector<double> m(MAX_ACTIONS * MAX_ACTIONS, 0.0);
  for (int i = 0; i < g.rows; ++i)
    for (int j = 0; j < g.columns; ++j) m[i * MAX_ACTIONS + j] = g.a[i * g.columns + j];
  return m;
}

void test_solver() {
  const double third = 1.0 / 3;
  const Game games[] = {
      {"rock-paper-scissors",
       3,
       3,
       {0, -1, 1, 1, 0, -1, -1, 1, 0},
       0,
       {third, third, third},
       {third, third, third}},
      {"matching pennies", 2, 2, {1, 0, 0, 1}, 0.5, {0.5, 0.5}, {0.5, 0.5}},
      // Row 1 is dominated by row 0; the column player then takes column 0.
      {"dominated row", 2, 2, {1, 3, 0, 2}, 1, {1, 0}, {1, 0}},
      // Mixed 2x2 with unequal weights: row (3/4, 1/4), column (1/2, 1/2).
      {"unequal mix", 2, 2, {0, 3, 1, 0}, 0.75, {0.25, 0.75}, {0.75, 0.25}},
      {"one cell", 1, 1, {0.3}, 0.3, {1}, {1}},
      {"one row", 1, 4, {0.9, 0.2, 0.7, 0.4}, 0.2, {1}, {0, 1, 0, 0}},
      {"one column", 3, 1, {0.1, 0.6, 0.4}, 0.6, {0, 1, 0}, {1}},
      // Every cell equal: any pair is an equilibrium.
      {"flat 9x9", 9, 9, std::vector<double>(81, 0.5), 0.5, {}, {}},
      // A 3x2 game whose middle row is never played.
      {"3x2", 3, 2, {4, 0, 1, 1, 0, 4}, 2, {0.5, 0, 0.5}, {0.5, 0.5}},
  };
  for (const Game &g : games) {
    const auto m = padded(g);
    const MatrixSolution s = solve_matrix_game(m.data(), g.rows, g.columns);
    const std::string name = g.name;
    check(std::fabs(s.value - g.value) < 1e-9, name + ": value " + std::to_string(s.value));
    check(exploitability(m.data(), g.rows, g.columns, s.row, s.column) < 1e-9, name + ": exploitable");
    for (size_t i = 0; i < g.row.size(); ++i)
      check(std::fabs(s.row[i] - g.row[i]) < 1e-9, name + ": row strategy");
    for (size_t j = 0; j < g.column.size(); ++j)
      check(std::fabs(s.column[j] - g.column[j]) < 1e-9, name + ": column strategy");
    double sr = 0, sc = 0;
    for (int i = 0; i < g.rows; ++i) sr += s.row[i];
    for (int j = 0; j < g.columns; ++j) sc += s.column[j];
    check(std::fabs(sr - 1) < 1e-12 && std::fabs(sc - 1) < 1e-12, name + ": sums");
  }
}

// Both bandits of one node in self-play on a fixed game with a mixed
// equilibrium: the exploitability of their average strategies falls as
// iterations grow. Rewards are noisy draws of the cell, as the search sees.
void test_bandits_converge() {
  // Payoffs in [0, 1] to the row player; equilibrium mixes all three rows.
  const Game g{"game", 3, 3, {0.5, 0.1, 0.9, 0.9, 0.5, 0.1, 0.2, 0.9, 0.5}, 0, {}, {}};
  const auto m = padded(g);
  for (const Selector selector : {Selector::Exp3, Selector::RegretMatching}) {
    const char *name = selector == Selector::Exp3 ? "exp3" : "rm";
    const float gamma = selector == Selector::Exp3 ? 0.1f : 0.05f;
    float stat[2][MAX_ACTIONS] = {};
    double average[2][MAX_ACTIONS] = {};
    Rng rng{7};
    double previous = 1e9, sum = 0;
    uint64_t t = 0;
    for (uint64_t until : {100u, 10000u, 100000u}) {
      for (; t < until; ++t) {
        float p[2][MAX_ACTIONS];
        int a[2];
        for (int q = 0; q < 2; ++q) {
          bandit_strategy(selector, stat[q], 3, gamma, p[q]);
          a[q] = bandit_sample(p[q], 3, rng);
          for (int i = 0; i < 3; ++i) average[q][i] += p[q][i];
        }
        const float v = rng.unit() < m[a[0] * MAX_ACTIONS + a[1]] ? 1.0f : 0.0f;
        // Advantages over the mean so far, as the search rewards them.
        const float d = v - (t ? static_cast<float>(sum / t) : 0.5f);
        sum += v;
        bandit_update(selector, stat[0], 3, a[0], p[0][a[0]], d);
        bandit_update(selector, stat[1], 3, a[1], p[1][a[1]], -d);
      }
      double row[3], column[3];
      for (int i = 0; i < 3; ++i) row[i] = average[0][i] / t, column[i] = average[1][i] / t;
      const double e = exploitability(m.data(), 3, 3, row, column);
      std::printf("%s: %llu iterations, exploitability %.4f\n", name, static_cast<unsigned long long>(t), e);
      check(e < previous, std::string(name) + ": exploitability did not fall");
      previous = e;
    }
    // Far below the 0.4 to 0.7 a pure strategy gives away here.
    check(previous < 0.05, std::string(name) + ": exploitability " + std::to_string(previous));
  }
}

bool same(const SearchOutput &a, const SearchOutput &b) {
  return std::memcmp(a.empirical_policy, b.empirical_policy, sizeof a.empirical_policy) == 0 &&
         std::memcmp(a.nash_policy, b.nash_policy, sizeof a.nash_policy) == 0 &&
         a.empirical_value == b.empirical_value && a.nash_value == b.nash_value;
}

void check_output(const SearchOutput &o, const Position &p, uint32_t iterations, const std::string &name) {
  check(o.iterations == iterations, name + ": iterations");
  for (int q = 0; q < 2; ++q) {
    pkmn_choice c[MAX_ACTIONS];
    const uint8_t k = legal_choices(p.battle, p.result, static_cast<pkmn_player>(q), c);
    check(o.k[q] == k && std::memcmp(o.choices[q], c, k) == 0, name + ": choices");
    for (const auto *policy : {o.empirical_policy[q], o.nash_policy[q]}) {
      double sum = 0;
      for (int a = 0; a < MAX_ACTIONS; ++a) {
        check(policy[a] >= 0 && (a < k || policy[a] == 0), name + ": policy entry");
        sum += policy[a];
      }
      check(std::fabs(sum - 1) < 1e-6, name + ": policy sum " + std::to_string(sum));
    }
  }
  for (double v : {o.empirical_value, o.nash_value})
    check(v >= 0 && v <= 1, name + ": value " + std::to_string(v));
}

void test_search_runs() {
  for (const Tree tree : {Tree::Open, Tree::ByState})
    for (const Selector selector : {Selector::Exp3, Selector::RegretMatching})
      for (const Leaf leaf : {Leaf::Hp, Leaf::Rollout, Leaf::Greedy}) {
        SearchOptions options;
        options.iterations = 3000;
        options.selector = selector;
        options.leaf = leaf;
        options.tree = tree;
        Search search(options);
        const std::string name = std::string(tree == Tree::Open ? "open/" : "by-state/") +
                                 (selector == Selector::Exp3 ? "exp3" : "rm") +
                                 (leaf == Leaf::Hp        ? "/hp"
                                  : leaf == Leaf::Rollout ? "/rollout"
                                                          : "/greedy");
        const Position first = position<RandomPlayer>(1, 0), later = position<RandomPlayer>(2, 12);
        const SearchOutput a = search.run(first.battle, first.result, 5);
        check_output(a, first, 3000, name);
        check(search.nodes() > 100, name + ": the tree did not grow");
        // Warm: another position and the first again allocate nothing, and
        // the same seed gives the same answer.
        const uint64_t before = allocations.load();
        const SearchOutput b = search.run(later.battle, later.result, 6);
        const bool again = same(search.run(first.battle, first.result, 5), a);
        const bool quiet = allocations.load() == before;
        check(quiet, name + ": a warm search allocated");
        check_output(b, later, 3000, name + " later");
        check(again, name + ": same seed, different output");
        check(!same(search.run(first.battle, first.result, 8), a), name + ": seed ignored");
      }
}

// Chance outcomes that leave the same decisions share a node, so the open
// tree reaches deeper than the by-state one on the same budget; a given
// evaluator values every leaf.
void test_open_tree_is_deeper_and_takes_an_evaluator() {
  double depth[2] = {0, 0};
  for (const Tree tree : {Tree::Open, Tree::ByState}) {
    SearchOptions options;
    options.iterations = 2000;
    options.tree = tree;
    Search search(options);
    for (int turns : {0, 6, 12}) {
      const Position p = position<RandomPlayer>(3, turns);
      search.run(p.battle, p.result, 1);
      depth[tree == Tree::ByState] += search.mean_depth();
      check(search.principal_depth() >= 1, "no most-visited line");
    }
  }
  check(depth[0] > depth[1] * 1.15,
        "open tree not deeper: " + std::to_string(depth[0]) + " against " + std::to_string(depth[1]));
  struct Half final : Evaluator {
    int calls = 0;
    double value(const pkmn_gen1_battle &, const pkmn_gen1_chance_durations &, pkmn_result) override {
      return ++calls, 0.25;
    }
  };
  auto half = std::make_unique<Half>();
  Half *seen = half.get();
  SearchOptions options;
  options.iterations = 300;
  Search search(options, std::move(half));
  const Position p = position<RandomPlayer>(4, 3);
  const SearchOutput &o = search.run(p.battle, p.result, 2);
  check(seen->calls > 100, "evaluator not called");
  check(std::fabs(o.empirical_value - 0.25) < 0.1, "evaluator's values not backed up");
}

// Every iteration starts from the durations the run is given: a run
// repeats itself whatever ran before, and the leaves see the given counters.
void test_leaves_see_the_durations() {
  struct Seen final : Evaluator {
    uint64_t sum = 0;
    double value(const pkmn_gen1_battle &, const pkmn_gen1_chance_durations &d, pkmn_result) override {
      for (uint8_t b : d.bytes) sum = sum * 31 + b;
      return 0.5;
    }
  };
  auto seen = std::make_unique<Seen>();
  Seen *leaves = seen.get();
  SearchOptions options;
  options.iterations = 100;
  Search search(options, std::move(seen));
  const Position p = position<RandomPlayer>(4, 3);
  pkmn_gen1_chance_durations given{};
  for (int i = 0; i < 8; ++i) given.bytes[i] = static_cast<uint8_t>(0x11 * (i + 1));
  uint64_t sums[4];
  for (int run = 0; run < 4; ++run) {
    leaves->sum = 0;
    search.run(p.battle, p.result, 5, run % 2 ? &given : nullptr);
    sums[run] = leaves->sum;
  }
  check(sums[0] == sums[2] && sums[1] == sums[3], "a run depends on the durations of the run before");
  check(sums[0] != sums[1], "the leaves do not see the given durations");
}

// Two lone Magikarp that know only Splash: neither side ever has a second
// choice, so without a bound every iteration would walk one node deeper
// than the one before.
void test_forced_lines_are_bounded() {
  pkmn_gen1_team t;
  t.size = 1;
  pkmn_gen1_member m;
  const uint8_t moves[4] = {150, 0, 0, 0};  // Splash
  pkmn_gen1_member_init(&m, 129, 100, moves);
  check(pkmn_gen1_member_build(&m, &t.members[0]) == 0, "magikarp: not built");
  Position p;
  pkmn_gen1_battle_build(&p.battle, &t, &t, 9);
  pkmn_gen1_battle_options o;
  std::memset(&o, 0, sizeof o);
  p.result = pkmn_gen1_battle_update(&p.battle, 0, 0, &o);
  SearchOptions options;
  options.iterations = 2000;
  Search search(options);
  check_output(search.run(p.battle, p.result, 3), p, 2000, "splash");
  check(search.mean_depth() > 12 && search.mean_depth() <= 16 && search.principal_depth() <= 16,
        "splash: line depth " + std::to_string(search.mean_depth()) + ", most-visited " +
            std::to_string(search.principal_depth()));
}

// An evaluator's prior starts every node's bandits, the root's too: with
// leaf values that tell the choices nothing apart, the bandits keep to
// their start, so the root's average strategy is the prior's at weight 1
// (mixed with the exploration) and uniform at weight 0.
void test_bandits_start_from_the_prior() {
  struct Leaning final : Evaluator {
    float lean[MAX_ACTIONS];
    Leaning() {
      for (int a = 0; a < MAX_ACTIONS; ++a) lean[a] = a == 0 ? 0.9f : 0.0125f;
    }
    double value(const pkmn_gen1_battle &, const pkmn_gen1_chance_durations &, pkmn_result) override {
      return 0.5;
    }
    const float *prior(int) const override { return lean; }
  };
  const Position p = position<RandomPlayer>(4, 3);
  for (const Selector selector : {Selector::Exp3, Selector::RegretMatching}) {
    double first[2];
    for (const float weight : {0.0f, 1.0f}) {
      SearchOptions options;
      options.iterations = 400;
      options.selector = selector;
      options.prior_weight = weight;
      Search search(options, std::make_unique<Leaning>());
      const SearchOutput &o = search.run(p.battle, p.result, 3);
      check(o.k[0] > 2, "the position has few choices");
      first[weight > 0] = o.empirical_policy[0][0];
      if (weight == 0)
        check(std::fabs(first[0] - 1.0 / o.k[0]) < 1e-3, "weight 0 still leans: " + std::to_string(first[0]));
    }
    check(first[1] > 0.75, "the root does not lean to the prior: " + std::to_string(first[1]));
  }
}

// greedy_prior: greedy's own pick is its likeliest choice, every choice
// weighs exp of its share of the best score over the temperature (a share
// of 0 without damage), and where nothing scores it is uniform, as greedy's
// draw is.
void test_greedy_prior() {
  int leaned = 0, flat = 0;
  for (uint64_t seed = 1; seed < 30; ++seed)
    for (int turns = 0; turns < 60; turns += 4) {
      const Position p = position<RandomPlayer>(seed, turns);
      if (pkmn_result_type(p.result) != 0) break;
      for (int player = 0; player < 2; ++player) {
        pkmn_choice c[MAX_ACTIONS];
        const uint8_t k = legal_choices(p.battle, p.result, static_cast<pkmn_player>(player), c);
        int64_t score[MAX_ACTIONS];
        float prior[MAX_ACTIONS];
        greedy_scores(p.battle, player, c, k, score);
        greedy_prior(p.battle, player, c, k, prior);
        const int top = static_cast<int>(std::max_element(prior, prior + k) - prior);
        const int64_t best = *std::max_element(score, score + k);
        float total = 0;
        for (int i = 0; i < k; ++i) total += prior[i];
        check(std::fabs(total - 1) < 1e-5f, "greedy prior: sums to " + std::to_string(total));
        if (best <= 0) {
          for (int i = 0; i < k; ++i)
            check(std::fabs(prior[i] - 1.0f / k) < 1e-6f, "greedy prior: not uniform");
          ++flat;
          continue;
        }
        Rng rng{1};
        check(top == static_cast<int>(greedy_index(p.battle, player, c, k, rng)),
              "greedy prior: its likeliest choice is not greedy's");
        for (int i = 0; i < k; ++i) {
          const double x = score[i] > 0 ? double(score[i]) / double(best) : 0.0;
          check(std::fabs(prior[i] / prior[top] - std::exp((x - 1) / GREEDY_PRIOR_TEMPERATURE)) < 1e-4,
                "greedy prior: a weight is off");
        }
        leaned += k > 1;
      }
    }
  check(leaned > 50 && flat > 0, "greedy prior: the positions lack a case");
}

// Prior::Greedy starts the root's bandits from greedy's estimate, in place
// of an evaluator's prior; warm, it allocates nothing and repeats itself.
void test_search_leans_to_greedy() {
  struct Flat final : Evaluator {
    float lean[MAX_ACTIONS] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    double value(const pkmn_gen1_battle &, const pkmn_gen1_chance_durations &, pkmn_result) override {
      return 0.5;
    }
    const float *prior(int) const override { return lean; }
  };
  for (uint64_t seed = 1;; ++seed) {
    const Position p = position<RandomPlayer>(seed, 3);
    pkmn_choice c[MAX_ACTIONS];
    const uint8_t k = legal_choices(p.battle, p.result, 0, c);
    Rng rng{1};
    const uint32_t pick = greedy_index(p.battle, 0, c, k, rng);
    if (k < 3 || pick == 0) continue;  // the evaluator's lean would pass for greedy's
    SearchOptions options;
    options.iterations = 400;
    options.prior = Prior::Greedy;
    options.prior_weight = 1;
    Search search(options, std::make_unique<Flat>());
    const SearchOutput a = search.run(p.battle, p.result, 3);
    const double *policy = a.empirical_policy[0];
    check(std::max_element(policy, policy + k) - policy == pick && policy[pick] > 2.0 / k,
          "the root does not lean to greedy's pick: " + std::to_string(policy[pick]));
    const uint64_t before = allocations.load();
    const bool again = same(search.run(p.battle, p.result, 3), a);
    const bool quiet = allocations.load() == before;
    check(quiet, "a warm search with the greedy prior allocated");
    check(again, "the greedy prior: same seed, different output");
    return;
  }
}

// A position where a player has one choice records it with certainty.
void test_forced_choice() {
  for (uint64_t seed = 1; seed < 200; ++seed) {
    for (int turns = 1; turns < 60; ++turns) {
      const Position p = position<RandomPlayer>(seed, turns);
      if (pkmn_result_type(p.result) != 0) break;
      pkmn_choice c[MAX_ACTIONS];
      const bool forced = legal_choices(p.battle, p.result, 1, c) == 1;
      if (!forced || legal_choices(p.battle, p.result, 0, c) < 2) continue;
      SearchOptions options;
      options.iterations = 200;
      Search search(options);
      const SearchOutput &o = search.run(p.battle, p.result, 1);
      check_output(o, p, 200, "forced");
      check(o.empirical_policy[1][0] == 1 && o.nash_policy[1][0] == 1, "forced: not certain");
      uint16_t q[MAX_ACTIONS];
      quantise_policy(o.nash_policy[1], 1, q);
      check(q[0] == 65535, "forced: not 65535");
      return;
    }
  }
  check(false, "no position with one forced player found");
}

// Every player by name chooses a legal choice; a search player says why.
void test_players() {
  SearchOptions options;
  options.iterations = 100;
  for (const char *kind : {"random", "greedy", "search"}) {
    auto player = make_player(kind, options);
    check(player != nullptr, std::string(kind) + ": not made");
    if (!player) continue;
    Rng rng{4};
    for (int turns : {0, 5, 20}) {
      const Position p = position<RandomPlayer>(3, turns);
      if (pkmn_result_type(p.result) != 0) continue;
      for (pkmn_player side : {pkmn_player{0}, pkmn_player{1}}) {
        pkmn_choice c[MAX_ACTIONS];
        const uint8_t k = legal_choices(p.battle, p.result, side, c);
        const pkmn_choice got = player->choose(p.battle, p.result, side, rng);
        check(std::find(c, c + k, got) != c + k, std::string(kind) + ": illegal choice");
        const SearchOutput *why = player->last_search();
        check((why != nullptr) == (std::string(kind) == "search"), std::string(kind) + ": search");
        if (why) check_output(*why, p, 100, kind);
      }
    }
  }
  check(make_player("smart") == nullptr, "unknown player made");
}

void test_quantise() {
  const struct {
    std::vector<double> p;
    std::vector<uint16_t> want;
  } cases[] = {
      {{1}, {65535}},
      {{0.5, 0.5}, {32768, 32767}},
      {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {21845, 21845, 21845}},
      {{0, 1, 0}, {0, 65535, 0}},
      {{0.2, 0.3, 0.5}, {13107, 19661, 32767}},
      {{0, 0}, {32768, 32767}},  // nothing to go by: uniform
  };
  for (const auto &c : cases) {
    uint16_t out[MAX_ACTIONS];
    quantise_policy(c.p.data(), static_cast<int>(c.p.size()), out);
    uint32_t sum = 0;
    for (size_t i = 0; i < c.p.size(); ++i) sum += out[i];
    check(sum == 65535, "quantised sum " + std::to_string(sum));
    check(std::vector<uint16_t>(out, out + c.p.size()) == c.want, "quantised entries");
  }
  check(quantise_value(0) == 0 && quantise_value(1) == 65535 && quantise_value(0.5) == 32768 &&
            quantise_value(-1) == 0 && quantise_value(2) == 65535,
        "quantised values");
}

void test_sample_policy() {
  const double p[3] = {0.2, 0.5, 0.3};
  Rng rng{3};
  int counts[2][3] = {};
  for (int i = 0; i < 30000; ++i) {
    ++counts[0][sample_policy(p, 3, 1.0, rng)];
    ++counts[1][sample_policy(p, 3, 0.25, rng)];
  }
  check(std::abs(counts[0][1] - 15000) < 600 && std::abs(counts[0][0] - 6000) < 500,
        "temperature 1 draws the policy");
  // p^4 normalised: 0.5 takes about 0.85.
  check(counts[1][1] > 24500 && counts[1][1] < 26500, "low temperature sharpens");
  check(sample_policy(p, 3, 0, rng) == 1, "temperature 0 takes the most likely");
}

int solve_stdin() {
  int rows, columns;
  while (std::scanf("%d %d", &rows, &columns) == 2) {
    if (rows < 1 || rows > MAX_ACTIONS || columns < 1 || columns > MAX_ACTIONS) return 2;
    double a[MAX_ACTIONS * MAX_ACTIONS];
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j)
        if (std::scanf("%lf", &a[i * MAX_ACTIONS + j]) != 1) return 2;
    const MatrixSolution s = solve_matrix_game(a, rows, columns);
    std::printf("%.17g", s.value);
    for (int i = 0; i < rows; ++i) std::printf(" %.17g", s.row[i]);
    for (int j = 0; j < columns; ++j) std::printf(" %.17g", s.column[j]);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && !std::strcmp(argv[1], "solve")) return solve_stdin();
  test_solver();
  test_quantise();
  test_sample_policy();
  test_bandits_converge();
  test_search_runs();
  test_forced_choice();
  test_forced_lines_are_bounded();
  test_leaves_see_the_durations();
  test_open_tree_is_deeper_and_takes_an_evaluator();
  test_bandits_start_from_the_prior();
  test_greedy_prior();
  test_search_leans_to_greedy();
  test_players();
  return check::finish("test_search");
}
