// What may stop a Pokemon before it moves, in the game's order: an action
// lost to Haze's cure of sleep or freeze, sleep,
// freeze, being bound, flinch, Disable (counted down, then the chosen slot
// checked), confusion, full paralysis.
#include "battle.h"

namespace gen1::engine {

// The Pokemon was prevented from moving: multi-turn moves end. Paralysis
// leaves Dig or Fly's invulnerability in place.
void Battle::cant_move(int p, bool paralysis) {
  uint64_t v = vol(p);
  if (v & V_CHARGING) {
    v &= ~V_CHARGING;
    if (!paralysis) v &= ~V_INVULNERABLE;
  }
  if (v & (V_BIDE | V_THRASHING)) dur_end(p, D_ATTACKING, 3);
  if (v & V_BINDING) dur_end(p, D_BINDING, 3);
  v &= ~(V_BIDE | V_THRASHING | V_BINDING);
  v = with_field(v, ATTACKS_LEFT_SHIFT, 3, 0);
  set_vol(p, v);
}

// false if p cannot move. slot is the chosen slot 0-3 (or that of the move a
// lock continues), -1 when no slot applies.
bool Battle::before_move(int p, int slot) {
  int q = 1 - p;
  uint8_t s = status(p);
  if (lost_action[p]) {
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_HAZE);
    cant_move(p, false);
    return false;
  }
  if (s & 7) {
    uint8_t n = uint8_t((s & 7) - 1);
    if (n == 0) {
      set_status(p, 0);
      dur_set(p, 0, 3, 0);
    } else {
      set_status(p, uint8_t((s & ~7) | n));
      if (!(s & 0x80)) dur_inc(p, 0, 3);
    }
    b[LAST_MOVES + 2 * p] = 0;
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_SLEEP);
    cant_move(p, false);
    return false;
  }
  if (s & 0x20) {
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_FROZEN);
    cant_move(p, false);
    return false;
  }
  // Held for the whole turn of the last hit, and of the binder's switch.
  if (has(q, V_BINDING) || binder_left[q] || bind_ended[q]) {
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_BOUND);
    cant_move(p, false);
    return false;
  }
  if (has(p, V_FLINCH)) {
    clear(p, V_FLINCH);
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_FLINCH);
    cant_move(p, false);
    return false;
  }
  disable_countdown(p);
  // No lock ends: a disabled Thrash stays locked, its count unspent.
  if (disabled_slot(p, slot)) {
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, move_at(p, slot), PKMN_GEN1_CANT_DISABLED);
    return false;
  }
  if (has(p, V_CONFUSED)) {
    uint64_t left = vfield(p, CONFUSION_LEFT_SHIFT, 3);
    if (left) left--;
    set_vfield(p, CONFUSION_LEFT_SHIFT, 3, left);
    if (!left) {
      clear(p, V_CONFUSED);
      dur_end(p, D_CONFUSION, 3);
    } else {
      dur_inc(p, D_CONFUSION, 3);
      if (chance(1, 2)) {
        // Hurts itself: 40 power typeless, own stats, no critical or roll.
        uint32_t a = stat(p, ATK), d = stat(p, DEF);
        if (a > 255 || d > 255) {
          a = (a / 4) & 255;
          d = (d / 4) & 255;
        }
        if (!a) a = 1;
        if (!d) d = 1;
        uint32_t dmg = (uint32_t(level(p)) * 2 / 5 + 2) * a * 40 / d / 50;
        if (dmg > 997) dmg = 997;
        note(PKMN_GEN1_EVENT_CONFUSION, p, 0, uint16_t(dmg + 2));
        hit_sub_or_self(p, dmg + 2);
        cant_move(p, false);
        return false;
      }
    }
  }
  if ((s & 0x40) && chance(63, 256)) {
    note(PKMN_GEN1_EVENT_CANT_MOVE, p, 0, PKMN_GEN1_CANT_PARALYSIS);
    cant_move(p, true);
    return false;
  }
  return true;
}

}  // namespace gen1::engine
