// Transform, Mimic and Conversion.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

void transform() {
  // Transform: the active record becomes the target's with 5 PP a move; the
  // party record is untouched and HP stays.
  Battle tf({{DITTO, {TRANSFORM}}}, {{SNORLAX, {BODY_SLAM, REST}}}, 82);
  tf.start();
  tf.update(move(1), move(2));
  CHECK(tf.flag(0, 17));
  CHECK_EQ(tf.at(fx::active(0))[10], SNORLAX);
  CHECK_EQ(tf.stat(0, ATK), 318);
  CHECK_EQ(tf.stat(0, 0), 299);
  CHECK_EQ(tf.move(0, 0), BODY_SLAM);
  CHECK_EQ(tf.pp(0, 0), 5);
  CHECK_EQ(tf.move(0, 1), REST);
  CHECK_EQ(tf.mon(0)[21], DITTO);
  CHECK_EQ(tf.mon(0)[10], TRANSFORM);
  tf.update(move(1), move(2));
  CHECK_EQ(tf.pp(0, 0), 4);
  CHECK_EQ(tf.mon(0)[11], 9);  // the party's Transform PP, spent once
}

void mimic() {
  // Mimic takes the slot with Mimic's PP; using it spends Mimic's PP too.
  Battle mm({{CHANSEY, {MIMIC, SPLASH}}}, {{SNORLAX, {SEISMIC_TOSS}}}, 83);
  mm.start();
  mm.update(move(1), move(1));
  CHECK_EQ(mm.move(0, 0), SEISMIC_TOSS);
  CHECK_EQ(mm.pp(0, 0), 9);
  CHECK_EQ(mm.mon(0)[10], MIMIC);
  mm.update(move(1), move(1));
  CHECK_EQ(mm.pp(0, 0), 8);
  CHECK_EQ(mm.mon(0)[11], 8);
}

void conversion() {
  // Conversion copies the target's types.
  Battle cv({{PORYGON, {CONVERSION}}}, {{STARMIE, {SPLASH}}}, 85);
  cv.start();
  cv.update(move(1), move(1));
  CHECK_EQ(cv.at(fx::active(0))[11], 0xC9);
}

// Transform on a transformed target copies the stats that one copied: Ditto
// B copies Tauros (Attack 298), Ditto A copies B; A's Swords Dances start
// from 298, 298 * 4 = 1192 -> 999 at +6 (not Ditto's own 194 * 4 = 776).
void transform_a_transformed_pokemon() {
  Battle tt({{TAUROS, {SPLASH, SWORDS_DANCE}}, {DITTO, {TRANSFORM}}}, {{DITTO, {TRANSFORM}}}, 57);
  tt.start();
  tt.update(move(1), move(1));
  CHECK(tt.flag(1, 17));
  tt.update(fx::swap(2), move(1));
  tt.update(move(1), move(1));
  CHECK(tt.flag(0, 17));
  CHECK_EQ(tt.at(fx::active(0))[10], TAUROS);
  CHECK_EQ(tt.stat(0, ATK), 298);
  CHECK(fx::until(tt, move(2), move(1), [&] { return tt.boost(0, 0) == 6; }, 4));
  CHECK_EQ(tt.stat(0, ATK), 999);
}

// A transformed Pokemon's critical-hit chance is its own species': Ditto
// (base Speed 48) as Tauros lands 24/256 with Body Slam, not 55/256. On
// Tauros (Defense 288) 74 vs 72: 42 * 74 * 85 / 72 / 50 = 73, + 2, STAB
// 112 at most; a critical hit 82 * 74 * 85 / 72 / 50 = 143, + 2, STAB 217,
// at least 184.
void transformed_critical_hits() {
  int hits = 0, crits = 0;
  for (uint64_t s = 0; s < 2000; s++) {
    Battle bt({{DITTO, {TRANSFORM}}}, {{TAUROS, {BODY_SLAM, SPLASH}}}, 9000 + 7919 * s);
    bt.start();
    fx::big_hp(bt, 1);
    bt.update(move(1), move(2));
    bt.update(move(1), move(2));
    int d = 2000 - bt.hp(1);
    if (!d) continue;
    hits++;
    crits += d > 112;
  }
  double rate = double(crits) / hits;
  std::fprintf(stderr, "transformed crit %.4f\n", rate);
  CHECK(rate > 24 / 256.0 - 0.02 && rate < 24 / 256.0 + 0.02);
}

}  // namespace

int main() {
  transform();
  mimic();
  conversion();
  transform_a_transformed_pokemon();
  transformed_critical_hits();
  return check::finish("transform");
}
