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

// Rest shares the heal check of Recover and Soft-Boiled, which compares the
// low bytes of HP and max HP after adding one to the missing HP: Chansey,
// max 703, fails at 703 - 255 = 448 (256 missing after the +1) and at
// 703 - 511 = 192 (512), and at full HP; at 447 and 191 Rest heals to 703.
void rest_heal_check() {
  struct Row {
    uint16_t hp;
    bool heals;
  };
  for (const Row &r : {Row{448, false}, Row{192, false}, Row{703, false}, Row{447, true}, Row{191, true}}) {
    for (uint8_t m : {uint8_t(REST), uint8_t(RECOVER)}) {
      Battle bt({{CHANSEY, {m}}}, {{SNORLAX, {SPLASH}}}, 34);
      bt.start();
      bt.set_hp(0, r.hp);
      bt.update(move(1), move(1));
      uint16_t want = !r.heals ? r.hp : m == REST || r.hp + 351 > 703 ? 703 : r.hp + 351;
      check::that(bt.hp(0) == want && (bt.status(0) == 0x82) == (r.heals && m == REST),
                  std::string(m == REST ? "rest" : "recover") + " at " + std::to_string(r.hp) + ": hp " +
                      std::to_string(bt.hp(0)) + ", status " + std::to_string(bt.status(0)));
    }
  }
}

}  // namespace

int main() {
  rest();
  rest_heal_check();
  recover();
  return check::finish("healing");
}
