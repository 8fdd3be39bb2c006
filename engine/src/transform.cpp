// Transform copies the target's species, types, stats but HP, stages and
// moves (5 PP each, or fewer when the move has fewer); Mimic replaces its
// own slot with one of the target's moves at random for the stay; Conversion
// takes the target's types.
#include "battle.h"

namespace gen1::engine {

void Battle::transform(int p) {
  int q = 1 - p;
  uint8_t *a = active(p), *t = active(q);
  uint8_t held = disabled_move(p);
  std::memcpy(a + A_STATS + 2, t + A_STATS + 2, 8);
  a[A_SPECIES] = t[A_SPECIES];
  a[A_TYPES] = t[A_TYPES];
  st32(a + A_BOOSTS, ld32(t + A_BOOSTS));
  for (int i = 0; i < 4; i++) {
    uint8_t x = move_at(q, i);
    a[A_MOVES + 2 * i] = x;
    uint8_t mp = x ? MOVES[x].pp : 0;
    a[A_MOVES + 2 * i + 1] = x ? (mp < 5 ? mp : 5) : 0;
  }
  // A transformed target passes on the party member it copied (on this
  // side when that is the target's opponent): stats recomputed later start
  // from those.
  bool chained = has(q, V_TRANSFORMED);
  uint8_t src = chained ? uint8_t(vfield(q, TRANSFORM_SHIFT, 3)) : order(q)[0];
  bool own = chained && !has(q, V_TRANSFORM_OWN_SIDE);
  set(p, V_TRANSFORMED);
  set_vfield(p, TRANSFORM_SHIFT, 3, src <= 6 ? src : 0);
  if (own)
    set(p, V_TRANSFORM_OWN_SIDE);
  else
    clear(p, V_TRANSFORM_OWN_SIDE);
  rekey_disable(p, held);
}

void Battle::mimic(int p, const Move &mv, uint8_t m) {
  int q = 1 - p;
  if (!hits(p, mv)) return;
  int s = find_slot(p, m);
  int slots[4], n = 0;
  for (int i = 0; i < 4; i++)
    if (move_at(q, i)) slots[n++] = i;
  if (s < 0 || !n) {
    note(PKMN_GEN1_EVENT_FAIL, p, m);
    return;
  }
  uint8_t held = disabled_move(p);
  active(p)[A_MOVES + 2 * s] = move_at(q, slots[range(uint32_t(n))]);
  rekey_disable(p, held);
}

void Battle::conversion(int p) { active(p)[A_TYPES] = active(1 - p)[A_TYPES]; }

}  // namespace gen1::engine
