// Fixed-damage moves.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

// Seismic Toss deals the level and ignores types; Gengar is not immune.
void seismic_toss() {
  Battle bt({{TAUROS, {SEISMIC_TOSS}, 73}}, {{GENGAR, {SPLASH}}}, 3);
  bt.start();
  uint16_t before = bt.hp(1);
  for (int t = 0; t < 3 && bt.hp(1) == before; t++) bt.update(move(1), move(1));
  CHECK_EQ(before - bt.hp(1), 73);
}

// Psywave: 0 .. 1.5 x level - 1, and a 0 fails. A level-1 user always
// fails; a level-3 user deals 1-3 and fails 1 hit in 4, so with its hit
// chance of 204/256 the target is untouched 1 - 204/256 * 3/4 = 40% of the
// time.
void psywave() {
  for (uint8_t level : {1, 3}) {
    int untouched = 0;
    const int N = 1000;
    for (int s = 0; s < N; s++) {
      Battle pw({{CHANSEY, {PSYWAVE}, level}}, {{SNORLAX, {SPLASH}}}, 3000 + 7919ull * s);
      pw.start();
      uint16_t h = pw.hp(1);
      pw.update(move(1), move(1));
      int d = h - pw.hp(1);
      CHECK(d >= 0 && d <= (level == 1 ? 0 : 3));
      untouched += d == 0;
    }
    if (level == 3) CHECK(std::abs(untouched - 0.4023 * N) < 50);
  }
}

}  // namespace

int main() {
  seismic_toss();
  psywave();
  return check::finish("fixed_damage");
}
