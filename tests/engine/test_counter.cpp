// Counter.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;

namespace {

void counter_basics() {
  // Counter: twice the last damage of a Normal or Fighting move; nothing
  // against a special move.
  Battle ct({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {COUNTER}}}, 64);
  ct.start();
  big_hp(ct, 0);
  big_hp(ct, 1);
  ct.update(move(1), move(1));
  int slam = 2000 - ct.hp(1);
  CHECK(slam > 0);
  CHECK_EQ(2000 - ct.hp(0), 2 * slam);
  Battle cs({{STARMIE, {THUNDERBOLT}}}, {{CHANSEY, {COUNTER}}}, 65);
  cs.start();
  big_hp(cs, 1);
  cs.update(move(1), move(1));
  CHECK(cs.hp(1) < 2000);
  CHECK_EQ(cs.hp(0), 323);
}

void counter_against_counter() {
  // Both use Counter: the faster one moves first and fails, the slower one
  // then counters a Counter and fails too.
  Battle cc({{TAUROS, {COUNTER, SEISMIC_TOSS}}}, {{CHANSEY, {COUNTER}}}, 111);
  cc.start();
  cc.update(move(2), move(1));  // toss: last damage 100, countered for 200
  CHECK_EQ(cc.hp(0), 353 - 200);
  uint16_t h0 = cc.hp(0), h1 = cc.hp(1);
  cc.update(move(1), move(1));
  CHECK_EQ(cc.hp(0), h0);
  CHECK_EQ(cc.hp(1), h1);

}

void counter_sees_the_move_used() {
  // Counter looks at the move the opponent used, not the one it picked:
  // Pidgeot (369 HP, faster) mirrors Chansey's toss for 100, and Chansey's
  // Counter answers the Fighting-type toss with 200: 369 - 100 - 200 = 69.
  Battle cm({{PIDGEOT, {MIRROR_MOVE}}}, {{CHANSEY, {SEISMIC_TOSS, COUNTER}}}, 152);
  cm.start();
  cm.update(move(1), move(1));  // Mirror Move fails, the toss hits
  CHECK_EQ(cm.hp(0), 269);
  cm.update(move(1), move(2));
  CHECK_EQ(cm.hp(1), 603);
  CHECK_EQ(cm.hp(0), 69);

}

}  // namespace

int main() {
  counter_basics();
  counter_against_counter();
  counter_sees_the_move_used();
  return check::finish("counter");
}
