// A Pokemon coming in and going out, and the leads at the start.
#include "battle.h"

namespace gen1::engine {

void Battle::switch_in(int p, int pos) {
  int q = 1 - p;
  uint8_t *o = order(p);
  if (uint8_t *old = mon(p)) {
    if (old[P_STATUS] == 0x88) old[P_STATUS] = 0x08;  // bad poison ends on leaving
    if (!fainted(p) && has(p, V_BINDING)) binder_left[p] = true;
    if (!fainted(p) && has(q, V_BIDE))
      set_vfield(q, STATE_SHIFT, 16, vfield(q, STATE_SHIFT, 16) + last_damage());
  }
  uint8_t t = o[0];
  o[0] = o[pos];
  o[pos] = t;
  note(PKMN_GEN1_EVENT_SWITCH, p, 0, o[0]);
  // Sleep counters follow the Pokemon; every volatile counter ends.
  uint32_t d = dword(p);
  uint32_t s0 = d & 7, sp = (d >> (3 * pos)) & 7;
  d &= ~(7u | (7u << (3 * pos)));
  d |= sp | (s0 << (3 * pos));
  d &= ~(((1u << 13) - 1) << 18);
  set_dword(p, d);

  uint8_t *a = active(p);
  uint8_t *m = mon(p);
  std::memset(a, 0, 32);
  if (m) {
    std::memcpy(a + A_STATS, m + P_STATS, 10);
    a[A_SPECIES] = m[P_SPECIES];
    a[A_TYPES] = m[P_TYPES];
    std::memcpy(a + A_MOVES, m + P_MOVES, 8);
    if (m[P_STATUS] == 0x88) m[P_STATUS] = 0x08;
    if (m[P_STATUS] & 0x40) paralysis_drop(p);
    if (m[P_STATUS] & 0x10) burn_drop(p);
  }
  // Mirror Move on either side needs a move made after this entry.
  b[LAST_MOVES + 2 * p] = 0;
  b[LAST_MOVES + 2 * q] = 0;
  // The opponent's hold on the Pokemon that left ends.
  if (has(q, V_BINDING)) {
    clear(q, V_BINDING);
    dur_end(q, D_BINDING, 3);
  }
}

void Battle::start() {
  for (int p = 0; p < 2; p++) {
    std::memset(active(p), 0, 32);
    b[LAST_MOVES + 2 * p] = 0;
    set_dword(p, 0);
    if (mon(p)) switch_in(p, 0);
  }
  st16(b + TURN, 0);
}

void Battle::forced_switches(pkmn_choice c1, pkmn_choice c2) {
  pkmn_choice c[2] = {c1, c2};
  for (int p = 0; p < 2; p++)
    if ((c[p] & 3) == PKMN_CHOICE_SWITCH) switch_in(p, (c[p] >> 2) - 1);
}

}  // namespace gen1::engine
