// Rest, Recover and Soft-Boiled.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

void rest() {
  // Rest: full HP, 0x82; two turns lost (the second is waking), then moves.
  Battle bt({{CHANSEY, {REST, SEISMIC_TOSS}}}, {{SNORLAX, {SPLASH}}}, 31);
  bt.start();
  bt.set_hp(0, 100);
  bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(0), 703);
  CHECK_EQ(bt.status(0), 0x82);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.status(0), 0x81);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.status(0), 0);
  CHECK_EQ(bt.hp(1), 523);
  bt.update(move(2), move(1));
  CHECK_EQ(bt.hp(1), 423);

}

void recover() {
  // Recover: fails at full HP and when max - hp + 1 is a multiple of 256.
  Battle rc({{CHANSEY, {RECOVER}}}, {{SNORLAX, {SPLASH}}}, 94);
  rc.start();
  rc.set_hp(0, 703 - 255);
  rc.update(move(1), move(1));
  CHECK_EQ(rc.hp(0), 703 - 255);
  rc.set_hp(0, 100);
  rc.update(move(1), move(1));
  CHECK_EQ(rc.hp(0), 451);

}

}  // namespace

int main() {
  rest();
  recover();
  return check::finish("healing");
}
