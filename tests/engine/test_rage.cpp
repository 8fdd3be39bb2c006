// Rage.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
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

}  // namespace

int main() {
  rage();
  return check::finish("rage");
}
