// Hit or miss: the move's accuracy as a fraction of 255 through the user's
// accuracy and the target's evasion stages, 1..255, against a draw of 256
// (so even a 100% move misses 1 time in 256). Moves of accuracy 0 never miss
// and reach Dig and Fly; the rest miss an invulnerable target.
#include "battle.h"

namespace gen1::engine {

bool Battle::hits(int p, const Move &mv) {
  int q = 1 - p;
  if (!mv.accuracy) return true;  // Swift reaches Dig and Fly too
  if (has(q, V_INVULNERABLE)) {
    note(PKMN_GEN1_EVENT_MISS, p, number(mv));
    return false;
  }
  uint32_t acc = uint32_t(mv.accuracy) * 255 / 100;
  // Thrashing and Rage keep last turn's computed accuracy (in state) and
  // apply the stages to it again.
  bool carried = mv.effect == Effect::Thrash || mv.effect == Effect::Rage;
  if (carried && has(p, V_THRASHING | V_RAGE) && vfield(p, STATE_SHIFT, 8))
    acc = uint32_t(vfield(p, STATE_SHIFT, 8));
  int a = boost(p, 4) + 6, e = 6 - boost(q, 5);
  acc = acc * STAGE_NUM[a] / STAGE_DEN[a];
  acc = acc * STAGE_NUM[e] / STAGE_DEN[e];
  if (acc < 1) acc = 1;
  if (acc > 255) acc = 255;
  if (carried && has(p, V_THRASHING | V_RAGE)) set_vfield(p, STATE_SHIFT, 16, acc);
  if (range(256) < acc) return true;
  note(PKMN_GEN1_EVENT_MISS, p, number(mv));
  return false;
}

}  // namespace gen1::engine
