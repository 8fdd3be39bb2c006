// Engine updates per second on random OU battles, against the cost of
// copying the 384-byte battle measured in the same run.
//
// Battles between random OU teams are played once with random legal choices
// and their choices recorded; the timed part replays them (options reset and
// one update per turn, as the module's replays do). The baseline replays the
// same number of turns doing only a battle copy each. Single thread: the
// figures are per core.
//
// usage: bench_engine [updates (default 2000000)] [runs (default 5)]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pkmn.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_splitmix.h"

namespace {

struct Trace {
  pkmn_gen1_battle start;  // after the first update
  std::vector<uint8_t> choices;
};

uint64_t splitmix(uint64_t &s) { return pkmn_splitmix_next(&s); }

std::vector<Trace> play(uint64_t want, uint64_t &total) {
  std::vector<Trace> traces;
  uint64_t s = 1;
  total = 0;
  while (total < want) {
    pkmn_gen1_team t1, t2;
    uint64_t seed = splitmix(s);
    pkmn_gen1_team_random_ou(&seed, &t1);
    pkmn_gen1_team_random_ou(&seed, &t2);
    Trace t;
    pkmn_gen1_battle_build(&t.start, &t1, &t2, splitmix(s));
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    pkmn_result r = pkmn_gen1_battle_update(&t.start, 0, 0, &o);
    pkmn_gen1_battle b = t.start;
    for (int turn = 0; turn < 5000 && r != PKMN_RESULT_ERROR && pkmn_result_type(r) == 0; ++turn) {
      pkmn_choice c[2][9];
      const uint8_t k1 = pkmn_gen1_battle_choices(&b, 0, pkmn_result_p1(r), c[0], 9);
      const uint8_t k2 = pkmn_gen1_battle_choices(&b, 1, pkmn_result_p2(r), c[1], 9);
      const uint8_t c1 = c[0][((splitmix(s) >> 32) * k1) >> 32];
      const uint8_t c2 = c[1][((splitmix(s) >> 32) * k2) >> 32];
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      r = pkmn_gen1_battle_update(&b, c1, c2, &o);
      t.choices.push_back(c1);
      t.choices.push_back(c2);
    }
    total += t.choices.size() / 2;
    traces.push_back(std::move(t));
  }
  return traces;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  const uint64_t want = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  uint64_t total = 0;
  const auto traces = play(want, total);

  double best_update = 1e30, best_copy = 1e30, best_frame = 1e30;
  uint64_t sink = 0;
  for (int run = 0; run < runs; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto &t : traces) {
      pkmn_gen1_battle b = t.start;
      pkmn_gen1_battle_options o;
      std::memset(&o, 0, sizeof o);
      for (size_t i = 0; i < t.choices.size(); i += 2) {
        pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
        sink += pkmn_gen1_battle_update(&b, t.choices[i], t.choices[i + 1], &o);
      }
    }
    best_update = std::min(best_update, seconds_since(t0));

    // A replay frame as the module makes it: both choice lists, then the update.
    t0 = std::chrono::steady_clock::now();
    for (const auto &t : traces) {
      pkmn_gen1_battle b = t.start;
      pkmn_gen1_battle_options o;
      std::memset(&o, 0, sizeof o);
      pkmn_result r = 0x50;
      for (size_t i = 0; i < t.choices.size(); i += 2) {
        pkmn_choice c[9];
        sink += pkmn_gen1_battle_choices(&b, 0, pkmn_result_p1(r), c, 9);
        sink += pkmn_gen1_battle_choices(&b, 1, pkmn_result_p2(r), c, 9);
        pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
        r = pkmn_gen1_battle_update(&b, t.choices[i], t.choices[i + 1], &o);
      }
    }
    best_frame = std::min(best_frame, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    for (const auto &t : traces) {
      pkmn_gen1_battle b;
      for (size_t i = 0; i < t.choices.size(); i += 2) {
        std::memcpy(&b, &t.start, sizeof b);
        asm volatile("" : : "r"(&b) : "memory");  // keep every copy
        sink += b.bytes[i % PKMN_GEN1_BATTLE_SIZE];
      }
    }
    best_copy = std::min(best_copy, seconds_since(t0));
  }

  const double ups = total / best_update, fps = total / best_frame, cps = total / best_copy;
  std::printf("battles: %zu, updates: %llu, best of %d runs (checksum %llu)\n", traces.size(),
              static_cast<unsigned long long>(total), runs, static_cast<unsigned long long>(sink & 0xFFFF));
  std::printf("engine updates:        %8.2f M/s per core (goal >= 2)\n", ups / 1e6);
  std::printf("choices + update:      %8.2f M/s per core\n", fps / 1e6);
  std::printf("384-byte battle copy:  %8.2f M/s per core (baseline)\n", cps / 1e6);
  std::printf("ratio (update cost / copy cost): %.1f\n", cps / ups);
  return 0;
}
