// Search iterations per second on one core, against engine updates from the
// same positions measured in the same run (every iteration plays at least
// one update, so the ratio shows what the tree, the bandits and the
// evaluation add).
//
// It also reports how deep the two trees reach: the open-loop tree of the
// current search and the by-state tree of search-v1.
//
// Positions come from battles between random OU teams played with random
// choices, taken every few turns; each is searched once per run.
//
// usage: bench_search [iterations per search (default 1000)] [positions
//        (default 300)] [runs (default 3)]
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "search/mcts.h"
#include "search/players.h"

namespace {

struct Position {
  pkmn_gen1_battle battle;
  pkmn_result result;
};

std::vector<Position> positions(size_t want) {
  std::vector<Position> out;
  search::Rng rng{1};
  search::RandomPlayer random;
  while (out.size() < want) {
    pkmn_gen1_team t1, t2;
    uint64_t seed = rng.next();
    pkmn_gen1_team_random_ou(&seed, &t1);
    pkmn_gen1_team_random_ou(&seed, &t2);
    Position p;
    pkmn_gen1_battle_build(&p.battle, &t1, &t2, rng.next());
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    p.result = pkmn_gen1_battle_update(&p.battle, 0, 0, &o);
    for (int turn = 0; pkmn_result_type(p.result) == 0 && out.size() < want; ++turn) {
      if (turn % 5 == 0) out.push_back(p);
      const pkmn_choice c1 = random.choose(p.battle, p.result, 0, rng);
      const pkmn_choice c2 = random.choose(p.battle, p.result, 1, rng);
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      p.result = pkmn_gen1_battle_update(&p.battle, c1, c2, &o);
    }
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const uint32_t iterations = argc > 1 ? std::atoi(argv[1]) : 1000;
  const size_t count = argc > 2 ? std::atoi(argv[2]) : 300;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  const auto ps = positions(count);
  utsname u;
  uname(&u);
  std::printf("machine: %s %s; %zu positions, %u iterations each, best of %d runs\n", u.nodename, u.machine,
              ps.size(), iterations, runs);

  uint64_t sink = 0;
  // Baseline: per iteration a battle copy, a new seed and one update with
  // legal choices taken in turn, as the search's first step does.
  double best_base = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    for (const Position &p : ps) {
      pkmn_choice c[2][9];
      const uint8_t k1 = search::legal_choices(p.battle, p.result, 0, c[0]);
      const uint8_t k2 = search::legal_choices(p.battle, p.result, 1, c[1]);
      for (uint32_t i = 0; i < iterations; ++i) {
        pkmn_gen1_battle b = p.battle;
        const uint64_t seed = i * 0x9E3779B97F4A7C15ULL;
        std::memcpy(b.bytes + 376, &seed, 8);
        pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
        sink += pkmn_gen1_battle_update(&b, c[0][i % k1], c[1][(i / k1) % k2], &o);
      }
    }
    best_base = std::min(best_base, seconds_since(t0));
  }
  const double total = static_cast<double>(iterations) * ps.size();
  const double base = total / best_base;
  std::printf("baseline, copy + one update:  %8.0f k/s per core\n", base / 1e3);

  const struct {
    const char *name;
    search::Selector selector;
    search::Leaf leaf;
    search::Tree tree;
    search::Prior prior = search::Prior::None;
  } kinds[] = {
      {"exp3, HP evaluation", search::Selector::Exp3, search::Leaf::Hp, search::Tree::Open},
      {"exp3, HP, greedy prior", search::Selector::Exp3, search::Leaf::Hp, search::Tree::Open,
       search::Prior::Greedy},
      {"rm, HP evaluation", search::Selector::RegretMatching, search::Leaf::Hp, search::Tree::Open},
      {"exp3, rollout (20 updates)", search::Selector::Exp3, search::Leaf::Rollout, search::Tree::Open},
      {"v1 (by state), exp3, HP", search::Selector::Exp3, search::Leaf::Hp, search::Tree::ByState},
  };
  for (const auto &k : kinds) {
    search::SearchOptions options;
    options.iterations = iterations;
    options.selector = k.selector;
    options.leaf = k.leaf;
    options.tree = k.tree;
    options.prior = k.prior;
    options.prior_weight = 0.3f;  // the registry's default
    search::Search s(options);
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      for (size_t i = 0; i < ps.size(); ++i)
        sink += static_cast<uint64_t>(s.run(ps[i].battle, ps[i].result, i).nash_value * 1000);
      best = std::min(best, seconds_since(t0));
    }
    const double ips = total / best;
    std::printf(
        "search, %-26s %8.0f k iterations/s per core (goal >= 1000 k with HP), "
        "%.2f x baseline\n",
        k.name, ips / 1e3, ips / base);
  }

  // How deep the tree looks: tree nodes an iteration passes through (the
  // root counts 1), and the length of the most-visited line, averaged over
  // the positions (a position with one choice each is skipped by neither).
  std::printf(
      "depth (exp3, HP)                       iteration  most-visited\n"
      "                                           mean      line\n");
  // The open tree with the greedy prior is the default search.
  for (const uint32_t n : {1000u, 10000u}) {
    for (int kind = 0; kind < 3; ++kind) {
      search::SearchOptions options;
      options.iterations = n;
      options.tree = kind ? search::Tree::Open : search::Tree::ByState;
      if (kind == 2) options.prior = search::Prior::Greedy, options.prior_weight = 0.3f;
      search::Search s(options);
      const size_t used = std::min<size_t>(ps.size(), n > 1000 ? 60 : ps.size());
      double mean = 0, line = 0;
      for (size_t i = 0; i < used; ++i) {
        s.run(ps[i].battle, ps[i].result, i);
        mean += s.mean_depth();
        line += s.principal_depth();
      }
      static const char *const names[] = {"by state", "open", "open, greedy prior"};
      std::printf("  %-5u iterations, %-18s %10.2f %10.2f   (%zu positions)\n", n, names[kind], mean / used,
                  line / used, used);
    }
  }
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink & 0xFFFF));
  return 0;
}
