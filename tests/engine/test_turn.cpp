// Turn order.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

// Turn order: priority beats Speed, paralysis quarters Speed; the first
// mover's KO ends the turn and decides the battle.
void turn_order() {
  struct Row {
    const char *name;
    uint8_t m2;  // Snorlax's move
    uint8_t status1;
    pkmn_result want;  // Tauros (p1) vs Snorlax (p2), both at 1 HP
  };
  const Row rows[] = {
      {"faster moves first", SEISMIC_TOSS, 0, PKMN_RESULT_WIN},
      {"priority first", QUICK_ATTACK, 0, PKMN_RESULT_LOSE},
      {"paralysis quarters speed", SEISMIC_TOSS, 0x40, PKMN_RESULT_LOSE},
  };
  for (const Row &r : rows) {
    Battle bt({{TAUROS, {SEISMIC_TOSS}}}, {{SNORLAX, {r.m2}}}, 131);
    if (r.status1) bt.at(fx::party(0, 0))[20] = r.status1;
    bt.start();
    bt.set_hp(0, 1);
    bt.set_hp(1, 1);
    pkmn_result res = bt.update(move(1), move(1));
    check::that(res == r.want, std::string(r.name) + ": result " + std::to_string(res));
  }
}

}  // namespace

int main() {
  turn_order();
  return check::finish("turn");
}
