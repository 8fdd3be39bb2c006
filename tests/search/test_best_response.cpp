// The search that models its opponent as greedy: it models greedy's choice,
// plays for its own side in either seat, and with foresight sees the
// battle's own rolls (and only then).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "check.h"
#include "count_allocations.h"
#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "positions.h"
#include "search/best_response.h"
#include "search/players.h"

namespace {

using namespace search;

void check(bool ok, const std::string &what) { check::that(ok, what); }

bool same(const SearchOutput &a, const SearchOutput &b) {
  return std::memcmp(a.empirical_policy, b.empirical_policy, sizeof a.empirical_policy) == 0 &&
         a.empirical_value == b.empirical_value;
}

// The opponent's policy is greedy's choice at the root, the own one the
// visit shares; a warm search allocates nothing.
void test_models_greedy() {
  GreedyResponseOptions options;
  options.iterations = 500;
  GreedyResponseSearch search(options);
  int seen = 0;
  uint64_t warm_allocations = 0;
  for (uint64_t seed = 1; seed <= 6; ++seed)
    for (int turns : {0, 4, 9}) {
      const Position p = position<GreedyPlayer>(seed, turns);
      if (pkmn_result_type(p.result) != 0) continue;
      for (const pkmn_player me : {pkmn_player{0}, pkmn_player{1}}) {
        const int foe = 1 - me;
        pkmn_choice c[MAX_ACTIONS];
        const uint8_t k = legal_choices(p.battle, p.result, static_cast<pkmn_player>(foe), c);
        Rng a{1}, b{2};
        const uint32_t want = greedy_index(p.battle, foe, c, k, a);
        if (want != greedy_index(p.battle, foe, c, k, b)) continue;  // greedy drew: nothing to compare
        const uint64_t before = allocations.load();
        const SearchOutput &o = search.run(p.battle, p.result, me, 7);
        if (seen++) warm_allocations += allocations.load() - before;
        const std::string at = "seed " + std::to_string(seed) + " turn " + std::to_string(turns) +
                               " player " + std::to_string(me + 1);
        for (int i = 0; i < MAX_ACTIONS; ++i)
          check(o.empirical_policy[foe][i] == (i == int(want) ? 1.0 : 0.0),
                at + ": greedy's choice not modelled");
        double sum = 0;
        for (int i = 0; i < o.k[me]; ++i) sum += o.empirical_policy[me][i];
        check(std::fabs(sum - 1) < 1e-9, at + ": visit shares sum to " + std::to_string(sum));
        const double *own = o.empirical_policy[me];
        check(search.best() == std::max_element(own, own + o.k[me]) - own,
              at + ": best is not the most visited");
      }
    }
  check(seen > 10, "too few positions where greedy does not draw");
  check(warm_allocations == 0, "a warm search allocated " + std::to_string(warm_allocations) + " times");
}

// Against greedy in either seat it scores well above half (greedy against
// greedy scores half); a side mixed up would score far below.
void test_plays_its_own_side() {
  for (const pkmn_player me : {pkmn_player{0}, pkmn_player{1}}) {
    GreedyResponseOptions options;
    options.iterations = 300;
    GreedyResponsePlayer oracle(options);
    GreedyPlayer greedy;
    double score = 0;
    const int battles = 30;
    for (uint64_t seed = 100; seed < 100 + battles; ++seed) {
      Position p = position<GreedyPlayer>(seed, 0);
      pkmn_gen1_battle_options o;
      std::memset(&o, 0, sizeof o);
      Rng rng{seed};
      for (int turn = 0; turn < 1000 && pkmn_result_type(p.result) == 0; ++turn) {
        pkmn_choice c[2];
        for (int q = 0; q < 2; ++q) {
          Player &player = q == me ? static_cast<Player &>(oracle) : greedy;
          c[q] = player.choose(p.battle, *pkmn_gen1_battle_options_chance_durations(&o), p.result,
                               static_cast<pkmn_player>(q), rng);
        }
        pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
        p.result = pkmn_gen1_battle_update(&p.battle, c[0], c[1], &o);
      }
      const double s = result_score(p.result);
      score += me == 0 ? s : 1 - s;
    }
    check(score / battles > 0.6, "as player " + std::to_string(me + 1) + " it scored " +
                                     std::to_string(score / battles) + " against greedy");
  }
}

// With foresight the search follows the battle's own generator (its seed
// only breaks greedy's rare draws); without, it draws all chance from its
// seed and the battle's generator does not matter.
void test_foresight_sees_the_rolls() {
  const Position p = position<GreedyPlayer>(3, 2);
  Position reseeded = p;
  const uint64_t other = 0x0123456789ABCDEFULL;
  std::memcpy(reseeded.battle.bytes + 376, &other, 8);
  for (const bool foresight : {false, true}) {
    GreedyResponseOptions options;
    options.iterations = 2000;
    options.foresight = foresight;
    GreedyResponseSearch search(options);
    const SearchOutput base = search.run(p.battle, p.result, 0, 1);
    const bool seed_matters = !same(search.run(p.battle, p.result, 0, 2), base);
    const bool rolls_matter = !same(search.run(reseeded.battle, reseeded.result, 0, 1), base);
    const std::string name = foresight ? "foresight" : "no foresight";
    check(seed_matters != foresight, name + ": the search's seed " + (seed_matters ? "mattered" : "did not"));
    check(rolls_matter == foresight,
          name + ": the battle's rolls " + (rolls_matter ? "mattered" : "did not"));
  }
}

}  // namespace

int main() {
  test_models_greedy();
  test_plays_its_own_side();
  test_foresight_sees_the_rolls();
  return check::finish("test_best_response");
}
