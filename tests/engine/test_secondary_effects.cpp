// Secondary effects of damaging moves, and thawing.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

void fire_thaws() {
  // Frozen: no move until a Fire move thaws it.
  Battle fz({{CHANSEY, {SEISMIC_TOSS}}}, {{SNORLAX, {EMBER}}}, 33);
  fz.start();
  fz.status(0) = 0x20;
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 523);
  CHECK(!(fz.status(0) & 0x20));
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 423);
}

}  // namespace

int main() {
  fire_thaws();
  return check::finish("secondary_effects");
}
