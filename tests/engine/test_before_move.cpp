// What stops a Pokemon before it moves.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

void last_confused_turn() {
  Battle cf({{TAUROS, {SEISMIC_TOSS}}}, {{CHANSEY, {SPLASH}}}, 121);
  cf.start();
  cf.set_vol(0, cf.vol(0) | (1ull << 7) | (1ull << 18));
  cf.update(move(1), move(1));
  CHECK(!cf.flag(0, 7));
  CHECK_EQ((cf.duration(0) >> 18) & 7, 0);
  CHECK(cf.hp(1) == 603 || cf.hp(1) == 703);  // moved (or missed 1 in 256)
}

}  // namespace

int main() {
  last_confused_turn();
  return check::finish("before_move");
}
