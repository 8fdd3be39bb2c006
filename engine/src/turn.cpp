// A turn: who goes first, each side's action and its residual damage, the
// end of the turn; then the result the players see.
#include "battle.h"

namespace gen1::engine {

namespace {

// The move a choice stands for, for turn order: Struggle for data 0.
uint8_t choice_move(Battle &bt, int p, pkmn_choice c) {
  uint64_t v = bt.vol(p);
  if (v & V_RECHARGING) return 0;
  if (v & (V_THRASHING | V_CHARGING | V_RAGE | V_BINDING)) return bt.last_used(p);
  if (v & V_BIDE) return data::BIDE;
  int slot = c >> 2;
  if (slot == 0) return data::STRUGGLE;
  return bt.move_at(p, slot - 1);
}

}  // namespace

void Battle::turn(pkmn_choice c1, pkmn_choice c2) {
  pkmn_choice c[2] = {c1, c2};
  for (int p = 0; p < 2; p++) {
    binder_left[p] = false;
    bind_ended[p] = false;
    locked_bind[p] = has(p, V_BINDING);
    recharge_due[p] = has(p, V_RECHARGING);
    lost_action[p] = false;
    pending_move[p] = (c[p] & 3) == PKMN_CHOICE_MOVE;
    // The selected move is remembered for locks that follow it.
    if (pending_move[p] &&
        !(vol(p) & (V_RECHARGING | V_THRASHING | V_CHARGING | V_RAGE | V_BINDING | V_BIDE))) {
      int slot = c[p] >> 2;
      side(p)[LAST_SELECTED] = slot ? move_at(p, slot - 1) : data::STRUGGLE;
    }
  }
  int first;
  bool s0 = (c[0] & 3) == PKMN_CHOICE_SWITCH, s1 = (c[1] & 3) == PKMN_CHOICE_SWITCH;
  if (s0 != s1) {
    first = s0 ? 0 : 1;
  } else {
    // Two switches go by Speed like two moves of equal priority.
    int pr0 = s0 ? 0 : MOVES[choice_move(*this, 0, c[0])].priority;
    int pr1 = s1 ? 0 : MOVES[choice_move(*this, 1, c[1])].priority;
    if (pr0 != pr1) {
      first = pr0 > pr1 ? 0 : 1;
    } else {
      uint16_t sp0 = stat(0, SPE), sp1 = stat(1, SPE);
      if (sp0 != sp1)
        first = sp0 > sp1 ? 0 : 1;
      else
        first = chance(1, 2) ? 0 : 1;
    }
  }
  for (int i = 0; i < 2; i++) {
    int p = i == 0 ? first : 1 - first;
    // A switch counts as the Pokemon's turn: residual damage follows it too.
    if ((c[p] & 3) == PKMN_CHOICE_SWITCH) {
      switch_in(p, (c[p] >> 2) - 1);
    } else {
      pending_move[p] = false;
      move_action(p, c[p]);
    }
    if (fainted(0) || fainted(1)) break;
    residual(p);
    if (fainted(0) || fainted(1)) break;
  }
  for (int p = 0; p < 2; p++) {
    clear(p, V_FLINCH);
    // A fainted Pokemon keeps no status.
    if (uint8_t *m = mon(p))
      if (!ld16(m + P_HP) && m[P_STATUS]) {
        m[P_STATUS] = 0;
        dur_set(p, 0, 3, 0);
      }
  }
}

pkmn_result Battle::result() {
  bool a0 = alive(0), a1 = alive(1);
  if (!a0 && !a1) return PKMN_RESULT_TIE;
  if (!a1) return PKMN_RESULT_WIN;
  if (!a0) return PKMN_RESULT_LOSE;
  bool f0 = fainted(0), f1 = fainted(1);
  if (f0 || f1) {
    if (ld16(b + TURN) == 0) st16(b + TURN, 1);  // started, waiting for a lead
    return uint8_t((f0 ? 2 : 0) << 4 | (f1 ? 2 : 0) << 6);
  }
  uint16_t t = ld16(b + TURN);
  if (t + 1 >= MAX_TURN) {
    st16(b + TURN, MAX_TURN);
    return PKMN_RESULT_TIE;
  }
  st16(b + TURN, uint16_t(t + 1));
  return 0x50;
}

}  // namespace gen1::engine
