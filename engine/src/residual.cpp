// Poison, burn and Leech Seed after the Pokemon's own action (a switch
// included); the seed runs even when poison or burn has just
// knocked the Pokemon out.
#include "battle.h"

namespace gen1::engine {

void Battle::residual(int p) {
  int q = 1 - p;
  uint8_t s = status(p);
  uint32_t sixteenth = max_hp(p) / 16;
  if (!sixteenth) sixteenth = 1;
  bool toxic = has(p, V_TOXIC);
  if (s & 0x18) {
    uint32_t d = sixteenth;
    if (toxic && (s & 0x08)) {
      uint64_t n = vfield(p, TOXIC_SHIFT, 5);
      if (n < 31) n++;
      set_vfield(p, TOXIC_SHIFT, 5, n);
      d *= uint32_t(n);
    }
    // The seed still runs on a Pokemon this knocked out, and heals in full.
    damage_hp(p, d);
  }
  if (has(p, V_LEECH_SEED)) {
    // Leech Seed also raises a Toxic counter and multiplies by it.
    uint32_t d = sixteenth;
    if (toxic) {
      uint64_t n = vfield(p, TOXIC_SHIFT, 5);
      if (n < 31) n++;
      set_vfield(p, TOXIC_SHIFT, 5, n);
      d *= uint32_t(n);
    }
    damage_hp(p, d);
    if (!fainted(q)) heal(q, d);
  }
}

}  // namespace gen1::engine
