// Disable: one of the target's moves with PP, drawn at random, cannot be
// chosen or used for 1-8 of its turns (counted down before it moves). It
// fails if a move is already disabled. Disable holds a move, not a slot:
// when Transform or Mimic change the slots it follows the move or ends.
#include "battle.h"

namespace gen1::engine {

void Battle::disable(int p, const Move &mv) {
  int q = 1 - p;
  bool hit = hits(p, mv);
  rage_hit(q);
  if (!hit) return;
  int slots[4], n = 0;
  for (int i = 0; i < 4; i++)
    if (move_at(q, i) && pp_at(q, i)) slots[n++] = i;
  if (vfield(q, DISABLED_SLOT_SHIFT, 3) || !n) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
    return;
  }
  int s = slots[range(uint32_t(n))];
  set_vfield(q, DISABLED_SLOT_SHIFT, 3, uint64_t(s + 1));
  set_vfield(q, DISABLE_LEFT_SHIFT, 4, 1 + range(8));
  dur_start(q, D_DISABLE, 4);
}

void Battle::disable_countdown(int p) {
  if (!vfield(p, DISABLED_SLOT_SHIFT, 3)) return;
  uint64_t left = vfield(p, DISABLE_LEFT_SHIFT, 4);
  if (left) left--;
  set_vfield(p, DISABLE_LEFT_SHIFT, 4, left);
  if (!left) {
    set_vfield(p, DISABLED_SLOT_SHIFT, 3, 0);
    dur_end(p, D_DISABLE, 4);
  } else {
    dur_inc(p, D_DISABLE, 4);
  }
}

// Whether slot (0-3, or -1 for none) is the disabled one.
bool Battle::disabled_slot(int p, int slot) {
  int dslot = int(vfield(p, DISABLED_SLOT_SHIFT, 3));
  return slot >= 0 && dslot && dslot - 1 == slot;
}

uint8_t Battle::disabled_move(int p) {
  int s = int(vfield(p, DISABLED_SLOT_SHIFT, 3));
  return s >= 1 && s <= 4 ? move_at(p, s - 1) : 0;
}

void Battle::rekey_disable(int p, uint8_t m) {
  if (!vfield(p, DISABLED_SLOT_SHIFT, 3)) return;
  int s = m ? find_slot(p, m) : -1;
  if (s >= 0) {
    set_vfield(p, DISABLED_SLOT_SHIFT, 3, uint64_t(s + 1));
    return;
  }
  set_vfield(p, DISABLED_SLOT_SHIFT, 3, 0);
  set_vfield(p, DISABLE_LEFT_SHIFT, 4, 0);
  dur_end(p, D_DISABLE, 4);
}

}  // namespace gen1::engine
