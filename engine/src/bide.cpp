// Bide: stores the damage the user takes for 2-3 turns, then deals twice
// that, ignoring types and reaching Dig and Fly.
#include "battle.h"

namespace gen1::engine {

void Battle::start_bide(int p) {
  set(p, V_BIDE);
  set_vfield(p, ATTACKS_LEFT_SHIFT, 3, 2 + range(2));
  set_vfield(p, STATE_SHIFT, 16, 0);
  dur_start(p, D_ATTACKING, 3);
}

void Battle::bide_turn(int p) {
  uint64_t v = vol(p);
  uint64_t left = field(v, ATTACKS_LEFT_SHIFT, 3);
  note(PKMN_GEN1_EVENT_MOVE, p, data::BIDE);
  if (left > 1) {
    // A turn of storing is no move used: the last damage stays.
    set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left - 1);
    dur_inc(p, D_ATTACKING, 3);
    return;
  }
  // Unleashed: twice the damage taken, through types and Dig/Fly.
  uint32_t d = uint32_t(field(v, STATE_SHIFT, 16)) * 2;
  v &= ~V_BIDE;
  v = with_field(v, ATTACKS_LEFT_SHIFT, 3, 0);
  v = with_field(v, STATE_SHIFT, 16, 0);
  set_vol(p, v);
  dur_end(p, D_ATTACKING, 3);
  side(p)[LAST_USED] = data::BIDE;
  b[LAST_MOVES + 2 * p] = data::BIDE;
  if (!d) {
    note(PKMN_GEN1_EVENT_FAIL, p, data::BIDE);
    set_last_damage(0);
    return;
  }
  Hit h = deal(p, d);
  set_last_damage(h.dealt);
}

}  // namespace gen1::engine
