// Moves with special rules, one row each.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

void special_moves() {
  struct Row {
    const char *name;
    uint8_t a, am, d, dm;
    uint16_t d_hp;       // defender HP before
    int a_lost, d_lost;  // expected losses, -1 for "any"
  };
  const Row rows[] = {
      // Super Fang halves current HP: 703 -> 352 lost 351.
      {"super fang", RATICATE, SUPER_FANG, CHANSEY, SPLASH, 703, 0, 351},
      // Jump Kick on a Ghost crashes for 1.
      {"jump kick crash", TAUROS, JUMP_KICK, GENGAR, SPLASH, 323, 1, 0},
      // Fissure fails on a faster target.
      {"ohko on faster", GOLEM, FISSURE, TAUROS, SPLASH, 353, 0, 0},
      // Dream Eater does nothing to an awake target.
      {"dream eater awake", GENGAR, DREAM_EATER, CHANSEY, SPLASH, 703, 0, 0},
      // Whirlwind and Teleport fail.
      {"whirlwind", PIDGEOT, WHIRLWIND, CHANSEY, SPLASH, 703, 0, 0},
      {"teleport", PIDGEOT, TELEPORT, CHANSEY, SPLASH, 703, 0, 0},
      // Mirror Move copies Seismic Toss back.
      {"mirror move", PIDGEOT, MIRROR_MOVE, TAUROS, SEISMIC_TOSS, 353, 100, 0},
  };
  for (const Row &r : rows) {
    Battle bt({{r.a, {r.am}}}, {{r.d, {r.dm}}}, 91);
    bt.start();
    uint16_t ah = bt.hp(0);
    bt.update(move(1), move(1));
    bt.update(move(1), move(1));  // Mirror Move needs the target's move first
    int al = ah - bt.hp(0), dl = r.d_hp - bt.hp(1);
    if (r.am == MIRROR_MOVE) {
      CHECK_EQ(dl, 200);  // two mirrored tosses
      CHECK_EQ(al, 200);
      continue;
    }
    if (r.am == SUPER_FANG) {
      // Two turns: 703 -> 352 -> 176 (one may miss at 90%).
      CHECK(dl == 351 || dl == 527);
      continue;
    }
    if (r.am == JUMP_KICK) {
      CHECK_EQ(al, 2);
      CHECK_EQ(dl, 0);
      continue;
    }
    check::that(al == r.a_lost * 2 && dl == r.d_lost,
                std::string(r.name) + ": lost " + std::to_string(al) + "/" + std::to_string(dl));
  }
}

}  // namespace

int main() {
  special_moves();
  return check::finish("moves");
}
