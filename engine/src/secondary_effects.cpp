// The chances a damaging move carries (out of 256), rolled after the hit:
// burn, freeze, paralysis, poison (never on a Pokemon of the move's type, or
// Poison for poison), flinch, confusion, a stat lowered; none through a
// substitute, and confusion not when the hit broke it. The burn moves also
// thaw a frozen target.
#include "battle.h"

namespace gen1::engine {

void Battle::secondary_effect(int p, const Move &mv, bool to_sub, bool broke) {
  int q = 1 - p;
  Effect e = mv.effect;
  uint8_t st = status(q);
  switch (e) {
    case Effect::BurnChance:
    case Effect::FreezeChance:
    case Effect::ParalyzeChance:
    case Effect::PoisonChance:
    case Effect::Twineedle: {
      if (to_sub || !mv.chance) break;
      bool roll = chance(mv.chance, 256);
      // The burn moves thaw a frozen target, after the roll: that hit finds
      // it frozen and cannot burn it. No other Fire move (Fire Spin) thaws.
      if (e == Effect::BurnChance && (st & 0x20)) {
        set_status(q, 0);
        break;
      }
      if (!roll) break;
      bool poison = e == Effect::PoisonChance || e == Effect::Twineedle;
      if (st || has_type(q, poison ? 3 : mv.type)) break;
      if (e == Effect::BurnChance) {
        set_status(q, 0x10);
        burn_drop(q);
      } else if (e == Effect::FreezeChance) {
        set_status(q, 0x20);
      } else if (e == Effect::ParalyzeChance) {
        set_status(q, 0x40);
        paralysis_drop(q);
      } else {
        set_status(q, 0x08);
      }
      break;
    }
    case Effect::FlinchChance:
      if (to_sub) break;
      if (chance(mv.chance, 256)) set(q, V_FLINCH);
      break;
    case Effect::ConfuseChance:
      if (broke) break;
      if (chance(mv.chance, 256) && !has(q, V_CONFUSED)) confuse(q);
      break;
    case Effect::StatDownChance:
      if (to_sub) break;
      if (chance(mv.chance, 256)) lower_stat(p, q, mv.stat, mv.stages);
      break;
    default:
      break;
  }
}

}  // namespace gen1::engine
