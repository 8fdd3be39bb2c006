// Rage: once it hits, the user is locked into Rage for the rest of its stay,
// and every hit it takes raises its Attack a stage. The accuracy computed on
// one turn carries to the next (accuracy.cpp).
#include "battle.h"

namespace gen1::engine {

void Battle::start_rage(int p) {
  if (!has(p, V_RAGE)) {
    set(p, V_RAGE);
    set_vfield(p, STATE_SHIFT, 16, 0);
  }
}

// Locked: Rage again, as the last move used when that is Rage (however it
// was called), else move 99 itself.
void Battle::rage_turn(int p, uint8_t m) {
  use(p, data::MOVES[m].effect == Effect::Rage ? m : uint8_t(99), true);
}

void Battle::rage_hit(int q) {
  if (!has(q, V_RAGE) || fainted(q)) return;
  int st = boost(q, 0);
  if (st < 6) {
    set_boost(q, 0, st + 1);
    recompute(q, ATK);
  }
}

}  // namespace gen1::engine
