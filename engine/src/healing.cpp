// Recover and Soft-Boiled heal half the max HP; Rest heals it all and puts
// the user to sleep for two turns (0x82), ending Toxic's count.
#include "battle.h"

namespace gen1::engine {

// Fails at full HP, and (the game's fault, kept) when max HP - HP is 255 or
// 511 below a multiple of 256: its check compares only the low bytes.
void Battle::heal_move(int p) {
  uint16_t h = hp(p), mx = max_hp(p);
  if (h >= mx || (mx - h + 1) % 256 == 0) return;
  heal(p, mx / 2);
}

void Battle::rest(int p) {
  uint16_t h = hp(p), mx = max_hp(p);
  if (h >= mx) return;
  set_status(p, 0x82);
  heal(p, mx);
  clear(p, V_TOXIC);
  set_vfield(p, TOXIC_SHIFT, 5, 0);
}

}  // namespace gen1::engine
