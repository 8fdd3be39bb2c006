// Substitute: a quarter of max HP (rounded down) buys a substitute with that
// plus one HP (at most 255). Below a quarter it fails; at exactly a quarter
// it is made and the user faints. Damage from the opponent's moves goes to
// it while it stands.
#include "battle.h"

namespace gen1::engine {

// Damage from p's move to the opponent's substitute or HP.
Battle::Hit Battle::deal(int p, uint32_t d) {
  int q = 1 - p;
  Hit h;
  if (has(q, V_SUBSTITUTE)) {
    h.sub = true;
    uint64_t sub = vfield(q, SUB_HP_SHIFT, 8);
    // The damage counts uncapped by the substitute's HP (for Counter, too).
    h.dealt = uint16_t(d > 0xFFFF ? 0xFFFF : d);
    if (d >= sub) {
      h.broke = true;
      clear(q, V_SUBSTITUTE);
      set_vfield(q, SUB_HP_SHIFT, 8, 0);
    } else {
      set_vfield(q, SUB_HP_SHIFT, 8, sub - d);
    }
  } else {
    h.dealt = damage_hp(q, d);
    if (has(q, V_BIDE)) set_vfield(q, STATE_SHIFT, 16, (vfield(q, STATE_SHIFT, 16) + h.dealt) & 0xFFFF);
  }
  rage_hit(q);
  return h;
}

// Self-inflicted damage: with a substitute up, it lands on the opponent's
// substitute if there is one, else nowhere.
void Battle::hit_sub_or_self(int p, uint32_t d) {
  int q = 1 - p;
  if (has(p, V_SUBSTITUTE)) {
    if (has(q, V_SUBSTITUTE)) {
      uint64_t sub = vfield(q, SUB_HP_SHIFT, 8);
      if (d >= sub) {
        clear(q, V_SUBSTITUTE);
        set_vfield(q, SUB_HP_SHIFT, 8, 0);
      } else {
        set_vfield(q, SUB_HP_SHIFT, 8, sub - d);
      }
    }
    return;
  }
  damage_hp(p, d);
}

void Battle::substitute(int p) {
  uint16_t cost = max_hp(p) / 4, h = hp(p);
  if (has(p, V_SUBSTITUTE) || uint32_t(h) * 4 < max_hp(p)) {
    note(PKMN_GEN1_EVENT_FAIL, p, last_used(p));
    return;
  }
  damage_hp(p, cost);
  set(p, V_SUBSTITUTE);
  set_vfield(p, SUB_HP_SHIFT, 8, cost + 1u > 255 ? 255 : cost + 1u);
}

}  // namespace gen1::engine
