// Type effectiveness, the damage formula, and a damaging hit with what
// follows it: recoil, drain, Hyper Beam's recharge, Rage's start, binding's
// hold, then the secondary effects.
#include "battle.h"

namespace gen1::engine {

int Battle::effectiveness(const Move &mv, int q) {
  uint8_t t = mv.type, a = type1(q), b2 = type2(q);
  int e = t <= 14 && a <= 14 ? data::TYPE_CHART[t][a] : 10;
  int e2 = b2 != a && t <= 14 && b2 <= 14 ? data::TYPE_CHART[t][b2] : 10;
  return e * e2;
}

// Level, power, attack over defense (both quartered when either is above
// 255); a critical hit doubles the level and takes unmodified stats with no
// screen; capped at 997, plus 2; then STAB, each defending type in turn, and
// the random factor 217..255 of 255 for damage above 1.
uint32_t Battle::damage(int p, const Move &mv, bool cr) {
  int q = 1 - p;
  bool phys = mv.flags & data::PHYSICAL;
  int as = phys ? ATK : SPC, ds = phys ? DEF : SPC;
  uint32_t a, d, lvl = level(p);
  if (cr) {
    a = base_stat(p, as);
    d = base_stat(q, ds);
    lvl *= 2;
  } else {
    a = stat(p, as);
    d = stat(q, ds);
    if (has(q, phys ? V_REFLECT : V_LIGHT_SCREEN)) d *= 2;
  }
  if (a > 255 || d > 255) {
    a = (a / 4) & 255;
    d = (d / 4) & 255;
  }
  if (!a) a = 1;
  if (!d) d = 1;
  if (mv.effect == Effect::Explode) d = d > 1 ? d / 2 : 1;  // after the scaling
  uint32_t dmg = (lvl * 2 / 5 + 2) * a * mv.power / d / 50;
  if (dmg > 997) dmg = 997;
  dmg += 2;
  if (has_type(p, mv.type)) dmg += dmg / 2;
  uint8_t t1 = type1(q), t2 = type2(q);
  if (mv.type <= 14 && t1 <= 14) dmg = dmg * data::TYPE_CHART[mv.type][t1] / 10;
  if (t2 != t1 && mv.type <= 14 && t2 <= 14) dmg = dmg * data::TYPE_CHART[mv.type][t2] / 10;
  if (dmg > 1) dmg = dmg * (217 + range(39)) / 255;
  return dmg;
}

// A damaging hit with the ordinary formula and its side effects. Returns
// whether the move connected.
bool Battle::attack(int p, const Move &mv) {
  int q = 1 - p;
  Effect e = mv.effect;
  int eff = effectiveness(mv, q);
  if (eff == 0 && e != Effect::Binding) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv), 1);
    return false;
  }
  if (!hits(p, mv)) return false;
  // The hit count is drawn before the one damage calculation all hits share.
  int n = 1;
  if (e == Effect::MultiHit)
    n = TWO_TO_FIVE[range(8)];
  else if (e == Effect::DoubleHit || e == Effect::Twineedle)
    n = 2;
  bool cr = crit(p, mv);
  uint32_t dmg = damage(p, mv, cr);
  if (dmg == 0 && e != Effect::Binding) {
    note(PKMN_GEN1_EVENT_FAIL, p, number(mv));
    return false;
  }
  Hit h;
  int struck = 0;
  for (int i = 0; i < n && dmg; i++) {
    h = deal(p, dmg);
    struck++;
    set_last_damage(h.dealt);
    if (h.broke || fainted(q)) break;
  }
  if (n > 1) note(PKMN_GEN1_EVENT_HITS, p, number(mv), uint16_t(struck));
  if (e == Effect::Binding) {
    start_binding(p, uint16_t(dmg));
    return true;
  }
  switch (e) {
    case Effect::Recoil:
    case Effect::Struggle:
      // Breaking a substitute spares the recoil, Struggle's too.
      if (!h.broke) {
        uint32_t r = h.dealt / mv.param;
        damage_hp(p, r ? r : 1);
      }
      break;
    case Effect::Drain:
    case Effect::DreamEater:
      // A hit that breaks a substitute drains nothing.
      if (!h.broke) {
        // At least 1, for every drain move (only Dream Eater's text says so).
        uint32_t r = h.dealt / 2;
        heal(p, r ? r : 1);
      }
      break;
    case Effect::HyperBeam:
      // No recharge after breaking a substitute or knocking out.
      if (!h.broke && !fainted(q)) set(p, V_RECHARGING);
      break;
    case Effect::Rage:
      start_rage(p);
      break;
    default:
      break;
  }
  if (fainted(q)) return true;
  secondary_effect(p, mv, h.sub, h.broke);
  return true;
}

}  // namespace gen1::engine
