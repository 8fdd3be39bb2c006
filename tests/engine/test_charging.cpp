// Two-turn moves, Dig and Fly, Hyper Beam's recharge.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::until;

namespace {

void hyper_beam_recharge() {
  // Hyper Beam: recharge after a hit that does not KO, choice list [5].
  Battle hb({{TAUROS, {HYPER_BEAM, SPLASH}}}, {{CHANSEY, {SPLASH}}}, 61);
  hb.start();
  big_hp(hb, 1);
  CHECK(until(hb, move(1), move(1), [&] { return hb.hp(1) < 2000; }, 5));
  CHECK(hb.flag(0, 11));
  CHECK(hb.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  uint16_t h = hb.hp(1);
  hb.update(move(1), move(1));
  CHECK_EQ(hb.hp(1), h);
  CHECK(!hb.flag(0, 11));
  // No recharge after a KO.
  Battle ko({{TAUROS, {HYPER_BEAM}}}, {{CHANSEY, {SPLASH}}, {CHANSEY, {SPLASH}}}, 62);
  ko.start();
  ko.set_hp(1, 10);
  CHECK(until(ko, move(1), move(1), [&] { return ko.hp(1) == 0; }, 5));
  CHECK(!ko.flag(0, 11));
}

void dig() {
  // Dig: Tackle misses the digger, Swift does not; [5] while charging.
  Battle dg({{TAUROS, {TACKLE, SWIFT}}}, {{GOLEM, {DIG}}}, 71);
  dg.start();
  dg.update(move(1), move(1));
  CHECK(dg.flag(1, 4) && dg.flag(1, 6));
  CHECK(dg.choices(1, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  uint16_t g = dg.hp(1), t = dg.hp(0);
  dg.update(move(1), move(1));
  CHECK_EQ(dg.hp(1), g);
  CHECK(dg.hp(0) < t);
  CHECK(!dg.flag(1, 4) && !dg.flag(1, 6));
  dg.update(move(2), move(1));  // digs again
  g = dg.hp(1);
  dg.update(move(2), move(1));
  CHECK(dg.hp(1) < g);
}

// A sleep move on a recharging Pokemon skips every hit test: Snorlax's
// Spore lands on a paralysed Tauros at +6 evasion, replaces the paralysis
// (its Speed stays quartered, 318 / 4 = 79) and ends the recharge; Tauros's
// turn is then a turn of sleep.
void sleep_while_recharging() {
  Battle hs({{TAUROS, {HYPER_BEAM}}}, {{SNORLAX, {SPLASH, SPORE}}}, 153);
  hs.start();
  big_hp(hs, 1);
  hs.status(0) = 0x40;
  hs.set_stat(0, SPE, 318 / 4);
  hs.at(fx::active(0) + 14)[0] = 0x60;  // evasion +6
  CHECK(until(hs, move(1), move(1), [&] { return hs.flag(0, 11); }, 10));
  uint16_t h = hs.hp(1);
  hs.update(5, move(2));
  CHECK(!hs.flag(0, 11));
  CHECK(hs.status(0) & 7);
  CHECK_EQ(hs.status(0) & 0x40, 0);
  CHECK_EQ(hs.stat(0, SPE), 79);
  CHECK_EQ(hs.hp(1), h);
}

// Dig spends its PP on the turn it lands (10, then 10, then 9, party too);
// its charging turn keeps the last damage (test_bide.cpp).
void charging_turn() {
  Battle dg({{GOLEM, {DIG}}}, {{CHANSEY, {SPLASH}}}, 154);
  dg.start();
  dg.update(move(1), move(1));
  CHECK(dg.flag(0, 4));
  CHECK_EQ(dg.pp(0, 0), 10);
  dg.update(5, move(1));
  CHECK_EQ(dg.pp(0, 0), 9);
  CHECK_EQ(dg.mon(0)[11], 9);
}

}  // namespace

int main() {
  hyper_beam_recharge();
  dig();
  sleep_while_recharging();
  charging_turn();
  return check::finish("charging");
}
