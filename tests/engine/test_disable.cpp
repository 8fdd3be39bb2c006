// Disable.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::until;

namespace {

void disable() {
  // Disable: a slot with PP, not selectable while it lasts.
  Battle ds({{CHANSEY, {SEISMIC_TOSS, SPLASH}}}, {{SNORLAX, {DISABLE}}}, 84);
  ds.start();
  CHECK(until(ds, move(2), move(1), [&] { return ((ds.vol(0) >> 56) & 7) != 0; }));
  int slot = int((ds.vol(0) >> 56) & 7);
  auto c = ds.choices(0, PKMN_CHOICE_MOVE);
  CHECK_EQ(c.size(), 1);
  CHECK_EQ(c[0], move(3 - slot));

  // Disable follows its move through Transform: gone when the new moves lack
  // it, else at the slot now holding it.
  for (uint8_t kept : {uint8_t(SPLASH), uint8_t(SEISMIC_TOSS)}) {
    Battle t({{DITTO, {SPLASH, TRANSFORM}}}, {{SNORLAX, {kept, REST}}}, 86);
    t.start();
    t.set_vol(0, t.vol(0) | (1ull << 56) | (4ull << 48));  // Splash disabled
    t.update(move(2), move(2));
    CHECK(t.flag(0, 17));
    CHECK_EQ((t.vol(0) >> 56) & 7, kept == SPLASH ? 1 : 0);
    if (kept != SPLASH) CHECK_EQ((t.vol(0) >> 48) & 15, 0);
  }
}

void last_disabled_turn() {
  Battle ds({{TAUROS, {SEISMIC_TOSS, SPLASH}}}, {{CHANSEY, {SPLASH}}}, 122);
  ds.start();
  ds.set_vol(0, ds.vol(0) | (1ull << 56) | (1ull << 48));
  CHECK(ds.choices(0, PKMN_CHOICE_MOVE) == (std::vector<pkmn_choice>{move(2)}));
  ds.update(move(2), move(1));
  CHECK_EQ((ds.vol(0) >> 56) & 7, 0);
  CHECK_EQ(ds.choices(0, PKMN_CHOICE_MOVE).size(), 2);
}

// Disable stops a Pokemon locked into the disabled move: Tauros thrashing
// with its only move, once Thrash is disabled (3 turns: counted down to 2
// and 1 before its moves, stopped; at 0 it ends), deals nothing and keeps its
// thrash count, still locked; then the Thrash goes on, at least 266 a hit on
// Chansey: 74 vs 27 after quartering, (42 * 74 * 90 / 27) / 50 = 207, + 2 =
// 209, STAB 313, times 217/255.
void disabled_during_a_lock() {
  Battle bt({{TAUROS, {THRASH}}}, {{CHANSEY, {SPLASH}}}, 87);
  bt.start();
  big_hp(bt, 1, 5000);
  CHECK(until(bt, move(1), move(1), [&] { return bt.hp(1) < 5000; }, 5));
  CHECK(bt.flag(0, 1));
  uint64_t left = (bt.vol(0) >> 21) & 7;
  bt.set_vol(0, bt.vol(0) | (1ull << 56) | (3ull << 48));  // Thrash disabled
  uint16_t h = bt.hp(1);
  for (int turn = 0; turn < 2; turn++) {
    bt.update(5, move(1));
    CHECK_EQ(bt.hp(1), h);
    CHECK(bt.flag(0, 1));
    CHECK_EQ((bt.vol(0) >> 21) & 7, left);
    CHECK(bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  }
  bt.update(5, move(1));
  CHECK_EQ((bt.vol(0) >> 56) & 7, 0);
  CHECK(bt.hp(1) <= h - 266);
  CHECK_EQ((bt.vol(0) >> 21) & 7, left - 1);
}

// Mimic changes a slot under Disable too: the disabled Splash stays
// disabled in its slot when Mimic's slot takes Seismic Toss.
void disabled_through_mimic() {
  Battle bt({{CHANSEY, {MIMIC, SPLASH}}}, {{SNORLAX, {SEISMIC_TOSS}}}, 88);
  bt.start();
  bt.set_vol(0, bt.vol(0) | (2ull << 56) | (8ull << 48));  // Splash disabled
  CHECK(until(bt, move(1), move(1), [&] { return bt.move(0, 0) == SEISMIC_TOSS; }, 5));
  CHECK_EQ(bt.vol(0) >> 56 & 7, 2);
  CHECK(bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{move(1)});
}

}  // namespace

int main() {
  disable();
  last_disabled_turn();
  disabled_during_a_lock();
  disabled_through_mimic();
  return check::finish("disable");
}
