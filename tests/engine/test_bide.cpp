// Bide.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::swap;

namespace {

void bide_doubles_damage() {
  // Bide: twice the damage taken while it ran.
  Battle bd({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 63);
  bd.start();
  big_hp(bd, 1);
  bd.update(move(1), move(1));  // Tauros first: 100 before Bide starts
  CHECK(bd.flag(0, 0));
  int taken = 0;
  for (int t = 0; t < 4 && bd.hp(1) == 2000; t++) {
    uint16_t before = bd.hp(0);
    bd.update(move(1), move(1));
    taken += before - bd.hp(0);
    if (bd.flag(0, 0)) CHECK_EQ((bd.vol(0) >> 24) & 0xFFFF, taken);
  }
  CHECK(taken == 200 || taken == 300);
  CHECK_EQ(2000 - bd.hp(1), 2 * taken);
  CHECK(!bd.flag(0, 0));

}

void opponent_switch() {
  // Bide: the opponent's switch adds the last damage again.
  Battle bs({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SPLASH}}}, 112);
  bs.start();
  big_hp(bs, 1);
  bs.update(move(1), move(1));  // 100 taken before Bide
  bs.update(move(1), move(1));  // 100 stored
  if (bs.flag(0, 0)) {
    bs.update(move(1), swap(2));
    // Stored: 100 from the toss, +100 for the switch (last damage 100).
    if (bs.flag(0, 0)) CHECK_EQ((bs.vol(0) >> 24) & 0xFFFF, 200);
    else CHECK_EQ(523 - bs.hp(1), 400);
  }

}

void lost_turns_end_bide() {
  // Bide ends, not pauses, on a turn it cannot move: asleep, frozen, or held
  // by the opponent's binding move.
  struct Row {
    const char *name;
    uint8_t status;
    bool bound;
  };
  const Row rows[] = {{"asleep", 3, false}, {"frozen", 0x20, false}, {"bound", 0, true}};
  for (const Row &r : rows) {
    Battle bt({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 151);
    bt.start();
    bt.update(move(1), move(1));  // Tauros tosses first, then Bide starts
    CHECK(bt.flag(0, 0));
    bt.status(0) = r.status;
    if (r.bound) bt.set_vol(1, bt.vol(1) | (1ull << 5) | (2ull << 21));
    bt.update(move(1), move(1));
    if (bt.flag(0, 0) || ((bt.duration(0) >> 25) & 7) || bt.hp(1) != 353) {
      std::fprintf(stderr, "bide %s: still running\n", r.name);
      check::failures++;
    }
  }

}

}  // namespace

int main() {
  bide_doubles_damage();
  opponent_switch();
  lost_turns_end_bide();
  return check::finish("bide");
}
