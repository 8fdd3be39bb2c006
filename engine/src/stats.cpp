// Stat stages and the modified stats of the active record: a stage applies
// its multiplier to the unmodified stat, capped to 1..999; paralysis
// quarters Speed and burn halves Attack, and those drops of the opponent
// are applied again whenever a Pokemon's move changes a stage. The stat
// moves, Mist and Haze.
#include "battle.h"

namespace gen1::engine {

// Stats the active Pokemon's stages apply to: the party record's, or for a
// transformed Pokemon those of the party member it copied (through a
// transformed target, the member that one copied).
uint16_t Battle::base_stat(int p, int s) {
  if (has(p, V_TRANSFORMED)) {
    int src = int(vfield(p, TRANSFORM_SHIFT, 3));
    int owner = has(p, V_TRANSFORM_OWN_SIDE) ? p : 1 - p;
    if (src >= 1 && src <= 6) return ld16(side(owner) + (src - 1) * POKEMON_SIZE + 2 * s);
    return stat(p, s);
  }
  uint8_t *m = mon(p);
  return m ? ld16(m + P_STATS + 2 * s) : stat(p, s);
}

void Battle::recompute(int p, int s) {  // s in ATK..SPC
  int st = boost(p, s - 1) + 6;
  uint32_t v = uint32_t(base_stat(p, s)) * STAGE_NUM[st] / STAGE_DEN[st];
  set_stat(p, s, uint16_t(v < 1 ? 1 : v > 999 ? 999 : v));
}

void Battle::paralysis_drop(int p) {
  uint16_t v = stat(p, SPE) / 4;
  set_stat(p, SPE, v ? v : 1);
}

void Battle::burn_drop(int p) {
  uint16_t v = stat(p, ATK) / 2;
  set_stat(p, ATK, v ? v : 1);
}

// After a stat stage change made by p, the opponent's paralysis or burn
// drop is applied again.
void Battle::reapply_drops(int p) {
  int q = 1 - p;
  if (fainted(q)) return;
  uint8_t s = status(q);
  if (s & 0x40) paralysis_drop(q);
  if (s & 0x10) burn_drop(q);
}

// p changes q's stat (0 atk .. 5 evasion) by stages.
void Battle::stat_change(int p, int q, int s, int stages) {
  int cur = boost(q, s), nv = cur + stages;
  if (nv > 6) nv = 6;
  if (nv < -6) nv = -6;
  set_boost(q, s, nv);
  if (s < 4) recompute(q, s + 1);
  reapply_drops(p);
}

// At +6 it fails. A stat already at 999 fails too, but only after the
// stage was raised: the game then lowers it by one, so a +2 move still
// gains a stage (the stat, at its cap, stays 999).
void Battle::stat_up(int p, const Move &mv) {
  int s = mv.stat;
  int cur = boost(p, s);
  if (cur >= 6) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
    return;
  }
  if (s < 4 && stat(p, s + 1) >= 999) {
    int nv = cur + mv.stages > 6 ? 6 : cur + mv.stages;
    set_boost(p, s, nv - 1);
    return;
  }
  stat_change(p, p, s, mv.stages);
}

// p lowers q's stat: at -6 it fails. A stat already at 1 fails too, after
// the stage was lowered, which the game then raises by one: a -2 move still
// loses a stage (the stat stays 1). Moves and secondary effects alike.
void Battle::lower_stat(int p, int q, int s, int stages) {
  int cur = boost(q, s);
  if (cur <= -6) return;
  if (s < 4 && stat(q, s + 1) <= 1) {
    int nv = cur + stages < -6 ? -6 : cur + stages;
    set_boost(q, s, nv + 1);
    return;
  }
  stat_change(p, q, s, stages);
}

// Blocked by a substitute and by Mist.
void Battle::stat_down(int p, const Move &mv) {
  int q = 1 - p;
  if (!hits(p, mv)) return;
  if (has(q, V_SUBSTITUTE) || has(q, V_MIST) || boost(q, mv.stat) <= -6) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
    return;
  }
  lower_stat(p, q, mv.stat, mv.stages);
}

// Both sides: stages and stats reset, the volatile effects of moves end,
// bad poison becomes poison; the opponent's status is cured (asleep or frozen,
// it loses its action of the turn, before_move.cpp).
void Battle::haze(int p) {
  int q = 1 - p;
  for (int x = 0; x < 2; x++) {
    st32(active(x) + A_BOOSTS, ld32(active(x) + A_BOOSTS) & 0xFF000000u);
    for (int s = ATK; s <= SPC; s++) set_stat(x, s, base_stat(x, s));
    uint64_t v = vol(x);
    v &= ~(V_TOXIC | V_CONFUSED | V_FOCUS_ENERGY | V_LEECH_SEED | V_LIGHT_SCREEN | V_MIST | V_REFLECT);
    v = with_field(v, TOXIC_SHIFT, 5, 0);
    v = with_field(v, CONFUSION_LEFT_SHIFT, 3, 0);
    v = with_field(v, DISABLE_LEFT_SHIFT, 4, 0);
    v = with_field(v, DISABLED_SLOT_SHIFT, 3, 0);
    set_vol(x, v);
    if (status(x) == 0x88) set_status(x, 0x08);
    dur_end(x, D_CONFUSION, 3);
    dur_end(x, D_DISABLE, 4);
  }
  if (!fainted(q) && status(q)) {
    // Cured of sleep or freeze before moving, it still loses that action.
    if ((status(q) & 0x27) && pending_move[q]) lost_action[q] = true;
    set_status(q, 0);
    dur_set(q, 0, 3, 0);
  }
}

}  // namespace gen1::engine
