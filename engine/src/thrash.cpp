// Thrash and Petal Dance: 3-4 turns locked into the move (2-3 more after the
// first), then confusion. A turn that cannot move ends it without confusion.
#include "battle.h"

namespace gen1::engine {

void Battle::start_thrash(int p) {
  set(p, V_THRASHING);
  set_vfield(p, STATE_SHIFT, 16, 0);
  set_vfield(p, ATTACKS_LEFT_SHIFT, 3, 2 + range(2));
  dur_start(p, D_ATTACKING, 3);
}

void Battle::thrash_turn(int p, uint8_t m) {
  uint64_t left = vfield(p, ATTACKS_LEFT_SHIFT, 3);
  if (left) left--;
  set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left);
  if (left) dur_inc(p, D_ATTACKING, 3);
  use(p, m, true);
  if (!left && has(p, V_THRASHING)) {
    clear(p, V_THRASHING);
    dur_end(p, D_ATTACKING, 3);
    if (!fainted(p)) {
      set(p, V_CONFUSED);
      set_vfield(p, CONFUSION_LEFT_SHIFT, 3, 2 + range(4));
      dur_start(p, D_CONFUSION, 3);
    }
  }
}

}  // namespace gen1::engine
