// Thrash and Petal Dance.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;

namespace {

void thrash() {
  // Thrash: 3-4 turns locked at [5], PP spent once, then confused.
  Battle th({{TAUROS, {THRASH}}}, {{CHANSEY, {SPLASH}}}, 72);
  th.start();
  big_hp(th, 1);
  int turns = 0;
  do {
    th.update(move(1), move(1));
    turns++;
  } while (th.flag(0, 1) && turns < 6);
  CHECK(turns == 3 || turns == 4);
  CHECK(th.flag(0, 7));
  CHECK_EQ(th.pp(0, 0), 19);

  // Thrash carries its computed accuracy: at accuracy -1, 255 * 66/100 = 168,
  // then 168 * 66/100 = 110 on the next turn.
  Battle ta({{TAUROS, {THRASH}}}, {{CHANSEY, {SPLASH}}}, 75);
  ta.start();
  big_hp(ta, 1);
  ta.at(fx::active(0) + 14)[0] = 0x0F;  // accuracy -1
  ta.update(move(1), move(1));
  CHECK_EQ((ta.vol(0) >> 24) & 0xFFFF, 168);
  ta.update(move(1), move(1));
  CHECK_EQ((ta.vol(0) >> 24) & 0xFFFF, 110);
}

}  // namespace

int main() {
  thrash();
  return check::finish("thrash");
}
