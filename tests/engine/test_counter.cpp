// Counter.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::swap;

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

// After a switch: the opposing side's last move and the last damage in the
// battle outlive the Pokemon that left, so Counter still works. Turn 1:
// Chansey tosses first (Counter has priority -1) for 100, Tauros counters
// for 200 (Chansey 703 - 200 = 503). Turn 2: Chansey gives way to Snorlax;
// the side's last move is still the toss and the last damage Counter's own
// 200, so Snorlax takes 400: 523 - 400 = 123.
void counter_after_switch() {
  Battle bt({{TAUROS, {COUNTER}}}, {{CHANSEY, {SEISMIC_TOSS}}, {SNORLAX, {SPLASH}}}, 112);
  bt.start();
  bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(0), 253);
  CHECK_EQ(bt.hp(1), 503);
  bt.update(move(1), swap(2));
  CHECK_EQ(bt.hp(1), 123);
}

// Against a multi-hit move Counter doubles the last hit, not the total:
// Tauros's Fury Attack on Chansey, 74 vs 27 after quartering,
// (42 * 74 * 15 / 27) / 50 = 34, + 2 = 36, STAB 54, rolled 45..54 (a
// critical hit: 82 * 74 * 15 / 27 / 50 = 67, + 2, STAB 103, rolled 87..103),
// the same for every hit; Chansey's Counter takes 2 * one hit from Tauros.
void counter_against_multi_hit() {
  const uint8_t FURY_ATTACK = 31;
  int checked = 0;
  for (int s = 0; s < 10; s++) {
    Battle bt({{TAUROS, {FURY_ATTACK}}}, {{CHANSEY, {COUNTER}}}, 120 + s);
    bt.start();
    bt.update(move(1), move(1));
    int total = 703 - bt.hp(1), countered = 353 - bt.hp(0), per = countered / 2;
    if (!total) continue;  // missed
    checked++;
    check::that(((per >= 45 && per <= 54) || (per >= 87 && per <= 103)) && countered == 2 * per &&
                    total % per == 0 && total / per >= 2 && total / per <= 5,
                "fury attack " + std::to_string(total) + ", countered for " + std::to_string(countered));
  }
  CHECK(checked > 5);
}

// Bide's release has no power as a move, so Counter fails against it:
// Tauros loses exactly twice what Chansey stored and nothing more.
void counter_against_bide() {
  Battle bt({{TAUROS, {SEISMIC_TOSS, COUNTER}}}, {{CHANSEY, {BIDE}}}, 121);
  bt.start();
  big_hp(bt, 0);
  bt.update(move(1), move(1));  // Tauros first: 100 before Bide starts
  while (bt.flag(1, 0) && ((bt.vol(1) >> 21) & 7) > 1) bt.update(move(1), move(1));
  int stored = int((bt.vol(1) >> 24) & 0xFFFF);
  CHECK(stored == 100 || stored == 200);
  uint16_t h = bt.hp(0);
  bt.update(move(2), move(1));  // the release, then Counter (priority -1)
  CHECK(!bt.flag(1, 0));
  CHECK_EQ(h - bt.hp(0), 2 * stored);
  CHECK_EQ(bt.hp(1), 703 - 100 - stored);
}

}  // namespace

int main() {
  counter_basics();
  counter_against_counter();
  counter_sees_the_move_used();
  counter_after_switch();
  counter_against_multi_hit();
  counter_against_bide();
  return check::finish("counter");
}
