// Rage.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::until;

namespace {

void rage() {
  // Rage: locked at [5]; each hit raises attack a stage.
  Battle rg({{TAUROS, {RAGE}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 74);
  rg.start();
  CHECK(until(rg, move(1), move(1), [&] { return rg.flag(0, 12) && rg.boost(0, 0) == 1; }, 5));
  CHECK(rg.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  CHECK_EQ(rg.stat(0, ATK), 298 * 15 / 10);
  uint8_t rage_pp = rg.pp(0, 0);
  rg.update(move(1), move(1));  // Rage again without PP; the toss raises it
  CHECK_EQ(rg.pp(0, 0), rage_pp);
  CHECK_EQ(rg.boost(0, 0), 2);
  CHECK(rg.flag(0, 12));
}

// Rage carries its computed accuracy from turn to turn, like Thrash, once
// the rage has begun (its first hit starts it). At accuracy -1 (66/100):
// the second turn computes 255 * 66 / 100 = 168 and keeps it, the third
// 168 * 66 / 100 = 110, the fourth 72, the fifth 47.
void rage_accuracy_carried() {
  Battle bt({{TAUROS, {RAGE}}}, {{CHANSEY, {SPLASH}}}, 76);
  bt.start();
  big_hp(bt, 1);
  bt.at(fx::active(0) + 14)[0] = 0x0F;  // accuracy -1
  CHECK(until(bt, move(1), move(1), [&] { return bt.flag(0, 12); }, 10));
  for (int want : {168, 110, 72, 47}) {
    bt.update(move(1), move(1));
    CHECK_EQ((bt.vol(0) >> 24) & 0xFFFF, want);
  }
}

// Every hit taken raises the rage: each hit of a multi-hit move, and a
// Disable whether or not it works. Snorlax's Fury Attack on Tauros: 79 vs
// 72 after quartering, (42 * 79 * 15 / 72) / 50 = 13, + 2 = 15, STAB 22,
// rolled 18..22 per hit; n hits raise Tauros's Attack n stages.
void rage_rises_per_hit() {
  const uint8_t FURY_ATTACK = 31;
  for (int s = 0; s < 20; s++) {
    Battle bt({{TAUROS, {RAGE}}}, {{SNORLAX, {FURY_ATTACK}}}, 300 + s);
    bt.start();
    bt.update(move(1), move(1));
    if (!bt.flag(0, 12) || bt.hp(0) == 353) continue;  // Rage or the attack missed
    int per = fx::ld16(bt.at(370)), n = (353 - bt.hp(0)) / per;
    check::that(
        per >= 18 && per <= 22 && n >= 2 && n <= 5 && (353 - bt.hp(0)) % per == 0 && bt.boost(0, 0) == n,
        "fury attack: " + std::to_string(353 - bt.hp(0)) + " in hits of " + std::to_string(per) +
            ", attack stage " + std::to_string(bt.boost(0, 0)));
  }
  Battle ds({{TAUROS, {RAGE}}}, {{CHANSEY, {DISABLE}}}, 77);
  ds.start();
  CHECK(until(ds, move(1), move(1), [&] { return ds.flag(0, 12); }, 10));
  int stage = ds.boost(0, 0);
  ds.update(move(1), move(1));
  ds.update(move(1), move(1));
  CHECK_EQ(ds.boost(0, 0), stage + 2);
}

}  // namespace

int main() {
  rage();
  rage_accuracy_carried();
  rage_rises_per_hit();
  return check::finish("rage");
}
