// What a chosen move turns into: a recharge turn, the next turn of a lock
// (Bide, thrashing, charging, Rage, binding), or the move in the chosen slot
// (Struggle for slot 0) with its PP spent.
#include "battle.h"

namespace gen1::engine {

int Battle::find_slot(int p, uint8_t m) {
  for (int i = 0; i < 4; i++) {
    uint8_t x = move_at(p, i);
    if (!x) break;
    if (x == m) return i;
  }
  return -1;
}

// PP are spent in the active record and, unless transformed, in the party.
void Battle::spend_pp(int p, int slot) {
  uint8_t &pp = pp_at(p, slot);
  if (pp) pp--;
  if (!has(p, V_TRANSFORMED))
    if (uint8_t *m = mon(p)) {
      uint8_t &ppp = m[P_MOVES + 2 * slot + 1];
      if (ppp) ppp--;
    }
}

void Battle::move_action(int p, pkmn_choice c) {
  uint64_t v = vol(p);
  int slot = (c >> 2) - 1;  // -1 for Struggle
  if (v & V_RECHARGING) {
    recharge(p);
    return;
  }
  bool locked = v & (V_THRASHING | V_CHARGING | V_RAGE | V_BIDE) || locked_bind[p];
  if (!before_move(p, locked ? -1 : slot)) return;
  v = vol(p);
  uint8_t last = last_used(p);
  if (v & V_BIDE) return bide_turn(p);
  if (v & V_THRASHING) return thrash_turn(p, last);
  if (v & V_CHARGING) return charged_turn(p, last);
  if (v & V_RAGE) return rage_turn(p, last);
  if (locked_bind[p]) return binding_turn(p, last);
  uint8_t m;
  if (slot < 0) {
    m = data::STRUGGLE;
  } else {
    m = move_at(p, slot);
    spend_pp(p, slot);
  }
  use(p, m, false);
}

}  // namespace gen1::engine
