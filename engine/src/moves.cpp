// Using a move: it becomes the last move used (for Mirror Move, Counter and
// the locks), the last damage is cleared, and its effect runs. A move that
// deals no damage leaves the last damage at 0, except the moves that keep
// it (data::KEEPS_DAMAGE), which also feed an opponent's Bide.
#include "battle.h"

namespace gen1::engine {

// charged: a locked continuation (no new charge or lock). The effects are
// inlined here (flatten) and this stays one out-of-line copy (noinline), as
// Metronome and Mirror Move call it again.
[[gnu::flatten, gnu::noinline]] void Battle::use(int p, uint8_t m, bool charged) {
  int q = 1 - p;
  if (m == 0 || m > data::STRUGGLE) m = data::STRUGGLE;
  const Move &mv = MOVES[m];
  Effect e = mv.effect;
  note(PKMN_GEN1_EVENT_MOVE, p, m, !charged && (e == Effect::Charge || e == Effect::Fly));
  side(p)[LAST_USED] = m;
  uint8_t mirrored = b[LAST_MOVES + 2 * p];
  b[LAST_MOVES + 2 * p] = m;
  bool damaged = false;
  uint16_t before = last_damage();
  set_last_damage(0);
  switch (e) {
    case Effect::Metronome:
    case Effect::MirrorMove:
      if (call_other_move(p, e, before)) return;
      note(PKMN_GEN1_EVENT_FAIL, p, m);
      break;
    case Effect::Charge:
    case Effect::Fly:
      if (!charged && start_charge(p, e)) {
        // The charging turn is no move for Mirror Move and keeps the last
        // damage, as the moves that keep it do (an opposing Bide stores it).
        b[LAST_MOVES + 2 * p] = mirrored;
        keep_damage(q, before);
        return;
      }
      damaged = attack(p, mv);
      break;
    case Effect::Thrash:
      if (!charged) start_thrash(p);
      damaged = attack(p, mv);
      break;
    case Effect::Bide:
      start_bide(p);
      break;
    case Effect::None:
    case Effect::MultiHit:
    case Effect::DoubleHit:
    case Effect::Twineedle:
    case Effect::Recoil:
    case Effect::Struggle:
    case Effect::Drain:
    case Effect::HyperBeam:
    case Effect::Rage:
    case Effect::BurnChance:
    case Effect::FreezeChance:
    case Effect::ParalyzeChance:
    case Effect::PoisonChance:
    case Effect::FlinchChance:
    case Effect::ConfuseChance:
    case Effect::StatDownChance:
      damaged = attack(p, mv);
      break;
    case Effect::Binding:
      damaged = bind(p, mv);
      break;
    case Effect::Explode: {
      // The user faints unless the blast broke a substitute.
      bool had_sub = has(q, V_SUBSTITUTE);
      damaged = attack(p, mv);
      if (!(had_sub && !has(q, V_SUBSTITUTE))) damage_hp(p, 0xFFFF);
      break;
    }
    case Effect::DreamEater:
      if (status(q) & 7)
        damaged = attack(p, mv);
      else
        note(PKMN_GEN1_EVENT_FAIL, p, m);
      break;
    case Effect::JumpKick:
      // A miss (or no effect) costs the user 1 HP.
      damaged = attack(p, mv);
      if (!damaged) hit_sub_or_self(p, 1);
      break;
    case Effect::OHKO:
      damaged = ohko(p, mv);
      break;
    case Effect::FixedDamage:
    case Effect::LevelDamage:
    case Effect::Psywave:
    case Effect::SuperFang:
    case Effect::Counter:
      damaged = fixed_damage(p, mv, before);
      break;
    case Effect::StatUp:
      stat_up(p, mv);
      break;
    case Effect::StatDown:
      stat_down(p, mv);
      break;
    case Effect::Sleep:
    case Effect::Confuse:
    case Effect::Paralyze:
    case Effect::Poison:
    case Effect::Toxic:
    case Effect::LeechSeed:
      status_move(p, mv);
      break;
    case Effect::Disable:
      disable(p, mv);
      break;
    case Effect::Mist:
      set(p, V_MIST);
      break;
    case Effect::FocusEnergy:
      set(p, V_FOCUS_ENERGY);
      break;
    case Effect::Reflect:
    case Effect::LightScreen:
      screen(p, e);
      break;
    case Effect::Haze:
      haze(p);
      break;
    case Effect::Heal:
      heal_move(p);
      break;
    case Effect::Rest:
      rest(p);
      break;
    case Effect::Substitute:
      substitute(p);
      break;
    case Effect::Transform:
      transform(p);
      break;
    case Effect::Mimic:
      mimic(p, mv, m);
      break;
    case Effect::Conversion:
      conversion(p);
      break;
    case Effect::Fail:  // Whirlwind and Roar still roll their accuracy
      if (hits(p, mv)) note(PKMN_GEN1_EVENT_FAIL, p, m);
      break;
    case Effect::Splash:
      note(PKMN_GEN1_EVENT_FAIL, p, m);
      break;
  }
  if (mv.flags & data::KEEPS_DAMAGE)
    keep_damage(q, before);
  else if (!damaged)
    set_last_damage(0);
}

}  // namespace gen1::engine
