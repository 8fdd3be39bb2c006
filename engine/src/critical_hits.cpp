// Critical hits: the chance out of 256 comes from the attacker's base Speed.
// Half the base Speed; Focus Energy halves it where it should double it (the
// game's fault, kept); then half again, or four times (capped at 255) for
// the high-critical moves. A chance of 0 draws nothing.
#include "battle.h"

namespace gen1::engine {

bool Battle::crit(int p, const Move &mv) {
  uint32_t c = base_species_speed(p) / 2;
  if (has(p, V_FOCUS_ENERGY))
    c /= 2;
  else
    c = c * 2 > 255 ? 255 : c * 2 < 1 ? 1 : c * 2;
  if (mv.flags & data::HIGH_CRIT)
    c = c * 4 > 255 ? 255 : c * 4 < 1 ? 1 : c * 4;
  else
    c /= 2;
  if (!c || range(256) >= c) return false;
  note(PKMN_GEN1_EVENT_CRIT, p, number(mv));
  return true;
}

}  // namespace gen1::engine
