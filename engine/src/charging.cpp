// Two-turn moves: Razor Wind, Solar Beam, Skull Bash and Sky Attack charge
// on the first turn and hit on the second; Dig and Fly make the user
// invulnerable while charging (moves that never miss still reach it). The
// charging turn spends no PP, is no move for Mirror Move and keeps the last
// damage (moves.cpp). Hyper Beam's recharge turn.
#include "battle.h"

namespace gen1::engine {

// The first turn; returns whether the move waits for its second.
bool Battle::start_charge(int p, Effect e) {
  set(p, e == Effect::Fly ? V_CHARGING | V_INVULNERABLE : uint64_t(V_CHARGING));
  return true;
}

// The PP are spent now, from the slot holding the move, if any.
void Battle::charged_turn(int p, uint8_t m) {
  clear(p, V_CHARGING | V_INVULNERABLE);
  int s = find_slot(p, m);
  if (s >= 0) spend_pp(p, s);
  use(p, m, true);
}

// The turn after Hyper Beam is spent; nothing checks sleep or paralysis.
void Battle::recharge(int p) { clear(p, V_RECHARGING); }

}  // namespace gen1::engine
