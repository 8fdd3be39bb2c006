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

}  // namespace

int main() {
  transform();
  mimic();
  conversion();
  return check::finish("transform");
}
