// Damage that ignores the formula: Sonic Boom and Dragon Rage (fixed),
// Seismic Toss and Night Shade (the level), Psywave (0 to 1.5 x level - 1, failing on 0),
// Super Fang (half the target's HP, at least 1), Counter (counter.cpp) and
// the OHKO moves. All go through a substitute's rules like any damage.
#include "battle.h"

namespace gen1::engine {

// Fails on an immune type or a faster target; otherwise the target's HP.
bool Battle::ohko(int p, const Move &mv) {
  int q = 1 - p;
  if (effectiveness(mv, q) == 0 || stat(q, SPE) > stat(p, SPE)) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv), effectiveness(mv, q) == 0);
    return false;
  }
  if (!hits(p, mv)) return false;
  set_last_damage(deal(p, 0xFFFF).dealt);
  return true;
}

bool Battle::fixed_damage(int p, const Move &mv, uint16_t before) {
  int q = 1 - p;
  Effect e = mv.effect;
  if (!(mv.flags & data::IGNORE_IMMUNITY) && effectiveness(mv, q) == 0) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv), 1);
    return false;
  }
  uint32_t d = 0;
  if (e == Effect::Counter) {
    if (counter_fails(p, before)) {
      note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
      return false;
    }
    d = uint32_t(before) * 2;
  }
  if (!hits(p, mv)) return false;
  if (e == Effect::FixedDamage)
    d = mv.param;
  else if (e == Effect::LevelDamage)
    d = level(p);
  else if (e == Effect::SuperFang) {
    d = hp(q) / 2;
    if (!d) d = 1;
  } else if (e == Effect::Psywave) {
    // 0 .. 1.5 x level - 1, and a 0 fails (a level-1 user always does).
    uint32_t top = uint32_t(level(p)) * 3 / 2;
    d = top ? range(top) : 0;
    if (!d) {
      note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
      return false;
    }
  }
  set_last_damage(deal(p, d).dealt);
  return true;
}

}  // namespace gen1::engine
