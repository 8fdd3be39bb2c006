// Recover and Soft-Boiled heal half the max HP; Rest heals it all and puts
// the user to sleep for two turns (0x82), ending Toxic's count.
#include "battle.h"

namespace gen1::engine {

namespace {

// The check all three share: fails at full HP, and (the game's fault, kept)
// when max HP - HP is 255 or 511: it compares only the low bytes, after
// adding one to the missing HP.
bool heal_fails(uint16_t h, uint16_t mx) { return h >= mx || (mx - h + 1) % 256 == 0; }

}  // namespace

void Battle::heal_move(int p) {
  uint16_t h = hp(p), mx = max_hp(p);
  if (heal_fails(h, mx)) {
    note(PKMN_GEN1_EVENT_FAIL, p, last_used(p));
    return;
  }
  heal(p, mx / 2);
}

void Battle::rest(int p) {
  uint16_t h = hp(p), mx = max_hp(p);
  if (heal_fails(h, mx)) {
    note(PKMN_GEN1_EVENT_FAIL, p, last_used(p));
    return;
  }
  set_status(p, 0x82);
  heal(p, mx);
  clear(p, V_TOXIC);
  set_vfield(p, TOXIC_SHIFT, 5, 0);
}

}  // namespace gen1::engine
