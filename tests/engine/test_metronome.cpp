// Metronome and Mirror Move.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::swap;

namespace {

void metronome() {
  // Metronome never calls itself and spends its own PP.
  for (int s = 0; s < 200; s++) {
    Battle mt({{CHANSEY, {METRONOME}}}, {{SNORLAX, {SPLASH}}}, 1000 + s);
    mt.start();
    mt.update(move(1), move(1));
    uint8_t used = mt.at(fx::side(0))[183];
    CHECK(used != METRONOME && used >= 1 && used <= 164);
    CHECK_EQ(mt.mon(0)[11], 9);  // the party record; Transform may reset the active PP
  }

}

void mirror_move_after_switch() {
  // Mirror Move fails right after the target came in.
  Battle mm({{PIDGEOT, {MIRROR_MOVE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SEISMIC_TOSS}}}, 113);
  mm.start();
  mm.update(move(1), swap(2));
  CHECK_EQ(mm.hp(1), 523);
}

}  // namespace

int main() {
  metronome();
  mirror_move_after_switch();
  return check::finish("metronome");
}
