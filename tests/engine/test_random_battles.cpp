// Random battles with random species and moves run to an end, keeping the
// bytes the encoders read valid after every update.
#include <random>

#include "battle_fixture.h"

using fx::Battle;

static void check_invariants(Battle &bt, pkmn_result r) {
  for (int p = 0; p < 2; p++) {
    for (int i = 0; i < 6; i++) {
      const uint8_t *m = bt.at(fx::party(p, i));
      CHECK(fx::ld16(m + 18) <= fx::ld16(m));
      for (int s = 0; s < 4; s++) CHECK(m[11 + 2 * s] <= 64);
      uint8_t st = m[20];
      // Sleep bits alone (optionally with the Rest flag) or one other status.
      if (st & 7)
        CHECK((st & ~0x87) == 0);
      else if (st & 0x80)
        CHECK(st == 0x88);
    }
    uint8_t seen = 0;
    for (int i = 0; i < 6; i++) {
      uint8_t e = bt.at(fx::side(p) + 176)[i];
      if (!e) continue;
      CHECK(e <= 6 && !(seen & (1 << e)));
      seen |= uint8_t(1 << e);
    }
    for (int s = 0; s < 6; s++) CHECK(bt.boost(p, s) >= -6 && bt.boost(p, s) <= 6);
    for (int s = 1; s < 5; s++) CHECK(bt.stat(p, s) >= 1 && bt.stat(p, s) <= 999);
    uint64_t v = bt.vol(p);
    CHECK(((v >> 56) & 7) <= 4);
    pkmn_choice_kind req = p ? pkmn_result_p2(r) : pkmn_result_p1(r);
    auto c = bt.choices(p, req);
    CHECK(!c.empty() && c.size() <= 9);
  }
}

int main() {
  std::mt19937_64 rng(12345);
  int ended = 0, ties = 0;
  const int battles = 3000;
  for (int n = 0; n < battles; n++) {
    Battle bt({}, {}, rng());
    for (int p = 0; p < 2; p++) {
      for (int i = 0; i < 6; i++) {
        fx::Mon m{uint8_t(1 + rng() % 151), {}, uint8_t(50 + rng() % 51)};
        for (int k = 0; k < 4; k++) m.moves.push_back(uint8_t(1 + rng() % 164));
        fx::put_mon(bt.at(fx::party(p, i)), m);
        bt.at(fx::side(p) + 176)[i] = uint8_t(i + 1);
      }
    }
    pkmn_result r = bt.start();
    CHECK_EQ(r, 0x50);
    for (int t = 0; t < 5000 && pkmn_result_type(r) == 0; t++) {
      check_invariants(bt, r);
      auto c1 = bt.choices(0, pkmn_result_p1(r));
      auto c2 = bt.choices(1, pkmn_result_p2(r));
      // The same bytes and choices give the same bytes, result and durations:
      // nothing lives outside the battle and the options.
      pkmn_gen1_battle copy = bt.b;
      pkmn_gen1_battle_options copy_o = bt.o;
      pkmn_choice x = c1[rng() % c1.size()], y = c2[rng() % c2.size()];
      r = bt.update(x, y);
      CHECK(r != PKMN_RESULT_ERROR);
      if (r == PKMN_RESULT_ERROR) break;
      if (t % 7 == 0) {
        pkmn_gen1_battle_options_set(&copy_o, nullptr, nullptr, nullptr);
        CHECK_EQ(pkmn_gen1_battle_update(&copy, x, y, &copy_o), r);
        CHECK(std::memcmp(&copy, &bt.b, sizeof copy) == 0);
        CHECK(std::memcmp(&copy_o, &bt.o, 8) == 0);
      }
    }
    if (pkmn_result_type(r) != 0) ended++;
    if (pkmn_result_type(r) == PKMN_RESULT_TIE) ties++;
  }
  CHECK_EQ(ended, battles);
  std::printf("%d battles ended, %d ties\n", ended, ties);
  return check::finish("random battles");
}
