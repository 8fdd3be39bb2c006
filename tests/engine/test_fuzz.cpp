// Arbitrary battle bytes with arbitrary choice bytes: the engine must give a
// defined, deterministic result without touching memory outside the battle
// and options (each lives in its own exactly-sized heap block, so the
// address sanitizer sees any stray access), and a refused update leaves the
// battle as it was.
//
// Inputs: fully random bytes; real mid-battle states with a few bytes
// changed (reaches deep paths with one field out of range); and real states
// with random choice bytes. FUZZ_CASES=n and FUZZ_SEED=s in the
// environment change the count and the seed.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "random_battle.h"

namespace {

struct Heap {
  // Separate allocations of exactly the documented sizes.
  std::unique_ptr<uint8_t[]> battle{new uint8_t[PKMN_GEN1_BATTLE_SIZE]};
  std::unique_ptr<uint8_t[]> options{new uint8_t[PKMN_GEN1_BATTLE_OPTIONS_SIZE]};
  pkmn_gen1_battle *b() { return reinterpret_cast<pkmn_gen1_battle *>(battle.get()); }
  pkmn_gen1_battle_options *o() { return reinterpret_cast<pkmn_gen1_battle_options *>(options.get()); }
};

struct State {
  pkmn_gen1_battle battle;
  pkmn_result result;  // the result in force
};

// A pool of real states from random battles, to mutate.
std::vector<State> real_states(rb::Rng &rng, size_t want) {
  std::vector<State> out;
  while (out.size() < want) {
    const auto t1 = rng.below(2) ? rb::ou_team(rng) : rb::wild_team(rng);
    const auto t2 = rng.below(2) ? rb::ou_team(rng) : rb::wild_team(rng);
    pkmn_gen1_battle b;
    pkmn_gen1_battle_build(&b, &t1, &t2, rng.next());
    out.push_back({b, 0});  // the unstarted battle is a state too
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    pkmn_result r = pkmn_gen1_battle_update(&b, 0, 0, &o);
    for (int turn = 0; turn < 400 && pkmn_result_type(r) == PKMN_RESULT_NONE; ++turn) {
      pkmn_choice c[2][9];
      uint8_t k[2];
      k[0] = pkmn_gen1_battle_choices(&b, 0, pkmn_result_p1(r), c[0], 9);
      k[1] = pkmn_gen1_battle_choices(&b, 1, pkmn_result_p2(r), c[1], 9);
      if (k[0] < 1 || k[0] > 9 || k[1] < 1 || k[1] > 9) break;
      pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
      r = pkmn_gen1_battle_update(&b, c[0][rng.below(k[0])], c[1][rng.below(k[1])], &o);
      if (rng.below(16) == 0) out.push_back({b, r});
    }
  }
  return out;
}

void fill(rb::Rng &rng, uint8_t *p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng.next());
}

struct Counts {
  uint64_t updates = 0, accepted = 0;
};

// Runs a few updates from the state in h with choices drawn by `pick`, which
// is given the result in force.
template <class Pick>
void run(Heap &h, rb::Rng &rng, int steps, pkmn_result result, Pick pick, Counts &counts,
         const std::string &what) {
  for (int s = 0; s < steps; ++s) {
    // The listing must stay inside buffers of any length, including short ones.
    for (pkmn_player p = 0; p < 2; ++p) {
      const size_t len = rng.below(17);
      std::unique_ptr<uint8_t[]> out{new uint8_t[len]};  // 0 bytes too: any write is caught
      // Any request byte, and now and then a player byte that is neither 0 nor 1.
      const auto player = static_cast<pkmn_player>(rng.below(8) ? p : rng.next());
      const uint8_t k =
          pkmn_gen1_battle_choices(h.b(), player, static_cast<pkmn_choice_kind>(rng.next()), out.get(), len);
      check::that(len == 0 || (k >= 1 && k <= 9), what + ": choice count " + std::to_string(k));
    }
    uint8_t c1, c2;
    pick(result, c1, c2);
    pkmn_gen1_battle before;
    std::memcpy(&before, h.b(), sizeof before);
    Heap twin;
    std::memcpy(twin.battle.get(), h.battle.get(), PKMN_GEN1_BATTLE_SIZE);
    std::memcpy(twin.options.get(), h.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE);
    pkmn_gen1_battle_options_set(h.o(), nullptr, nullptr, nullptr);
    pkmn_gen1_battle_options_set(twin.o(), nullptr, nullptr, nullptr);
    const pkmn_result r = pkmn_gen1_battle_update(h.b(), c1, c2, h.o());
    const pkmn_result r2 = pkmn_gen1_battle_update(twin.b(), c1, c2, twin.o());
    ++counts.updates;
    check::that(r == r2 && std::memcmp(h.battle.get(), twin.battle.get(), PKMN_GEN1_BATTLE_SIZE) == 0 &&
                    std::memcmp(h.options.get(), twin.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE) == 0,
                what + ": same input, different output");
    if (r == PKMN_RESULT_ERROR) {
      check::that(std::memcmp(&before, h.b(), sizeof before) == 0,
                  what + ": refused update changed the battle");
      break;
    }
    ++counts.accepted;
    result = r;
    if (pkmn_result_type(r) != PKMN_RESULT_NONE) break;
  }
}

}  // namespace

int main() {
  alarm(900);
  uint64_t cases = 300000;
  if (const char *env = std::getenv("FUZZ_CASES")) cases = std::strtoull(env, nullptr, 10);
  const auto t0 = std::chrono::steady_clock::now();
  rb::Rng rng{0xF0220};
  if (const char *env = std::getenv("FUZZ_SEED")) rng.s = std::strtoull(env, nullptr, 10);
  const auto states = real_states(rng, 2000);
  Counts counts;
  Heap h;
  for (uint64_t i = 0; i < cases && check::failures < 40; ++i) {
    const std::string what = "case " + std::to_string(i);
    const uint32_t kind = i % 3;
    fill(rng, h.options.get(), PKMN_GEN1_BATTLE_OPTIONS_SIZE);  // arbitrary durations too
    if (rng.below(2)) std::memset(h.options.get(), 0, PKMN_GEN1_BATTLE_OPTIONS_SIZE);
    pkmn_result result = static_cast<pkmn_result>(rng.next());
    if (kind == 0) {
      fill(rng, h.battle.get(), PKMN_GEN1_BATTLE_SIZE);
    } else {
      const State &st = states[rng.below(static_cast<uint32_t>(states.size()))];
      std::memcpy(h.battle.get(), &st.battle, PKMN_GEN1_BATTLE_SIZE);
      result = st.result;
      if (kind == 1) {
        const uint32_t flips = 1 + rng.below(4);
        for (uint32_t f = 0; f < flips; ++f)
          h.battle[rng.below(PKMN_GEN1_BATTLE_SIZE)] = static_cast<uint8_t>(rng.next());
      }
    }
    // Half the time arbitrary bytes; otherwise choices listed under the
    // result in force, which is how deep paths of a damaged state get reached.
    const bool listed = rng.below(2);
    run(
        h, rng, 8, result,
        [&](pkmn_result r, uint8_t &c1, uint8_t &c2) {
          if (!listed) {
            c1 = static_cast<uint8_t>(rng.next());
            c2 = static_cast<uint8_t>(rng.next());
            return;
          }
          pkmn_choice buf[9] = {};
          uint8_t k = pkmn_gen1_battle_choices(h.b(), 0, pkmn_result_p1(r), buf, 9);
          c1 = buf[rng.below(k >= 1 && k <= 9 ? k : 1)];
          std::memset(buf, 0, sizeof buf);
          k = pkmn_gen1_battle_choices(h.b(), 1, pkmn_result_p2(r), buf, 9);
          c2 = buf[rng.below(k >= 1 && k <= 9 ? k : 1)];
        },
        counts, what);
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("fuzz: %llu cases, %llu updates (%llu accepted), %.1f s\n",
              static_cast<unsigned long long>(cases), static_cast<unsigned long long>(counts.updates),
              static_cast<unsigned long long>(counts.accepted), secs);
  return check::finish("test_fuzz");
}
