// Wrap, Bind, Clamp and Fire Spin: the first hit (even on an immune type)
// starts a hold of 2-5 hits in all. While it lasts the target cannot move,
// for the whole turn of the last hit too, and the user repeats the first
// turn's damage with no accuracy check or PP. Aimed at a Pokemon that must
// recharge, the move ends the recharge, hit or miss (a miss leaves it to use
// Hyper Beam again, move_action.cpp). A switch of the target ends the hold;
// the binder then uses the move afresh.
#include "battle.h"

namespace gen1::engine {

bool Battle::bind(int p, const Move &mv) {
  clear(1 - p, V_RECHARGING);
  return attack(p, mv);
}

void Battle::start_binding(int p, uint16_t dmg) {
  int q = 1 - p;
  set_last_damage(dmg);
  if (fainted(q)) return;
  set(p, V_BINDING);
  set_vfield(p, ATTACKS_LEFT_SHIFT, 3, TWO_TO_FIVE[range(8)] - 1);
  dur_start(p, D_BINDING, 3);
}

void Battle::binding_turn(int p, uint8_t m) {
  if (has(p, V_BINDING)) {
    // Continues with the first turn's damage, no accuracy check or PP.
    uint64_t left = vfield(p, ATTACKS_LEFT_SHIFT, 3);
    if (left) left--;
    set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left);
    if (!left) {
      clear(p, V_BINDING);
      dur_end(p, D_BINDING, 3);
      bind_ended[p] = true;
    } else {
      dur_inc(p, D_BINDING, 3);
    }
    b[LAST_MOVES + 2 * p] = m;
    uint16_t d = last_damage();
    if (d) deal(p, d);
    return;
  }
  // The target left: the move is used afresh, its PP wrapping to 63.
  int s = find_slot(p, m);
  if (s >= 0) {
    if (pp_at(p, s) == 0) {
      pp_at(p, s) = 63;  // the active slot only; the party record stays at 0
    } else {
      spend_pp(p, s);
    }
  }
  use(p, m ? m : data::STRUGGLE, false);
}

}  // namespace gen1::engine
