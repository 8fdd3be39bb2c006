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

}  // namespace

int main() {
  seismic_toss();
  return check::finish("fixed_damage");
}
