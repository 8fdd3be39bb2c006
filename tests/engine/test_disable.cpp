// Disable.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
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

}  // namespace

int main() {
  disable();
  last_disabled_turn();
  return check::finish("disable");
}
