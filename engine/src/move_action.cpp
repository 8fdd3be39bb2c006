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
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_RECHARGE);
    recharge(p);
    return;
  }
  // A recharge a binding move removed by missing: Hyper Beam again.
  bool again = recharge_due[p];
  bool locked = v & (V_THRASHING | V_CHARGING | V_RAGE | V_BIDE) || locked_bind[p] || again;
  uint8_t last = last_used(p);
  if (locked) {
    // Disable stops a lock on the move it holds, and the lock stays.
    uint8_t held = v & V_BIDE ? data::BIDE : (v & V_RAGE) && MOVES[last].effect != Effect::Rage ? 99 : last;
    slot = vfield(p, DISABLED_SLOT_SHIFT, 3) ? find_slot(p, held) : -1;
  }
  if (!before_move(p, slot)) return;
  v = vol(p);
  if (again) {
    int s = find_slot(p, last);
    if (s >= 0) spend_pp(p, s);
    return use(p, last, false);
  }
  if (v & V_BIDE) return bide_turn(p);
  if (v & V_THRASHING) return thrash_turn(p, last);
  if (v & V_CHARGING) return charged_turn(p, last);
  if (v & V_RAGE) return rage_turn(p, last);
  if (locked_bind[p]) {
    // A hold that goes on repeats the move without using it anew.
    if (v & V_BINDING) note(PKMN_GEN1_EVENT_MOVE, p, last);
    return binding_turn(p, last);
  }
  uint8_t m;
  if (slot < 0) {
    m = data::STRUGGLE;
  } else {
    m = move_at(p, slot);
    // A charging move spends its PP on the turn it attacks (charging.cpp).
    Effect e = MOVES[m].effect;
    if (e != Effect::Charge && e != Effect::Fly) spend_pp(p, slot);
  }
  use(p, m, false);
}

}  // namespace gen1::engine
