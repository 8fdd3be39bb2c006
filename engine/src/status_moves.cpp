// Moves whose whole effect is a status or a volatile: sleep (1-7 turns),
// confusion (2-5 turns; blocked by a substitute), paralysis (Ground immune
// to Thunder Wave; Glare reaches a Ghost), poison and Toxic (never a Poison
// type or through a substitute), Leech Seed (never a Grass type).
#include "battle.h"

namespace gen1::engine {

void Battle::confuse(int q) {
  set(q, V_CONFUSED);
  set_vfield(q, CONFUSION_LEFT_SHIFT, 3, 2 + range(4));
  dur_start(q, D_CONFUSION, 3);
}

void Battle::put_to_sleep(int q) {
  set_status(q, uint8_t(1 + range(7)));
  dur_set(q, 0, 3, 1);
}

void Battle::status_move(int p, const Move &mv) {
  int q = 1 - p;
  switch (mv.effect) {
    case Effect::Sleep:
      // On a Pokemon that must recharge it skips every test, replaces the
      // status (a paralysis drop stays in the stats) and ends the recharge.
      if (has(q, V_RECHARGING)) {
        clear(q, V_RECHARGING);
        put_to_sleep(q);
        break;
      }
      if (!hits(p, mv)) break;
      if (status(q)) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
        break;
      }
      put_to_sleep(q);
      break;
    case Effect::Confuse:
      if (!hits(p, mv)) break;
      if (has(q, V_SUBSTITUTE) || has(q, V_CONFUSED)) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
        break;
      }
      confuse(q);
      break;
    case Effect::Paralyze:
      if (!(mv.flags & data::IGNORE_IMMUNITY) && effectiveness(mv, q) == 0) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv), 1);
        break;
      }
      if (!hits(p, mv)) break;
      if (status(q)) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
        break;
      }
      set_status(q, 0x40);
      paralysis_drop(q);
      break;
    case Effect::Poison:
    case Effect::Toxic:
      if (!hits(p, mv)) break;
      if (status(q) || has_type(q, 3) || has(q, V_SUBSTITUTE)) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv), !status(q) && !has(q, V_SUBSTITUTE));
        break;
      }
      if (mv.effect == Effect::Toxic) {
        set_status(q, 0x88);
        set(q, V_TOXIC);
        set_vfield(q, TOXIC_SHIFT, 5, 0);
      } else {
        set_status(q, 0x08);
      }
      break;
    case Effect::LeechSeed:
      if (!hits(p, mv)) break;
      if (has_type(q, 10) || has(q, V_LEECH_SEED)) {
        note(PKMN_GEN1_EVENT_FAIL, p, number(mv), has_type(q, 10));
        break;
      }
      set(q, V_LEECH_SEED);
      break;
    default:
      break;
  }
}

}  // namespace gen1::engine
