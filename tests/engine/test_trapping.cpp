// Wrap, Bind, Clamp and Fire Spin.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::swap;
using fx::until;

namespace {

void wrap_holds() {
  // Wrap: the target cannot move; every turn repeats the first damage.
  Battle wr({{TAUROS, {WRAP}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 73);
  wr.start();
  big_hp(wr, 1);
  CHECK(until(wr, move(1), move(1), [&] { return wr.flag(0, 5); }, 6));
  uint16_t tauros = wr.hp(0), before = wr.hp(1);
  int per = fx::ld16(wr.at(370));
  CHECK_EQ(per, 2000 - before);
  while (wr.flag(0, 5)) {
    CHECK(wr.choices(0, PKMN_CHOICE_MOVE) == (std::vector<pkmn_choice>{move(1)}));
    uint8_t pp = wr.pp(0, 0);
    wr.update(move(1), move(1));
    CHECK_EQ(before - wr.hp(1), per);
    CHECK_EQ(wr.pp(0, 0), pp);
    before = wr.hp(1);
  }
  CHECK_EQ(wr.hp(0), tauros);  // held through the turn of the last hit
  wr.update(move(1), move(1));
  CHECK(wr.hp(0) == tauros - 100 || wr.flag(0, 5));  // free next turn (or wrapped anew)
}

// Binding and switching: the user's switch still holds the target for that
// turn; the target's switch makes the user use the move again, PP 0 -> 63.
void binding_switches() {
  Battle bt({{TAUROS, {WRAP}}, {DITTO, {SPLASH}}}, {{CHANSEY, {SEISMIC_TOSS, SPLASH}}, {SNORLAX, {SPLASH}}},
            101);
  bt.start();
  big_hp(bt, 1);
  CHECK(until(bt, move(1), move(2), [&] { return bt.flag(0, 5); }, 6));
  CHECK_EQ((bt.duration(0) >> 28) & 7, 1);
  // The target may still switch; its switch lists come first.
  auto c = bt.choices(1, PKMN_CHOICE_MOVE);
  CHECK(c.size() == 3 && c[0] == swap(2));
  Battle user_leaves = bt;
  user_leaves.update(swap(2), move(1));
  CHECK_EQ(user_leaves.hp(0), 299);  // Ditto came in; Chansey's toss did not happen
  CHECK_EQ(user_leaves.duration(0) >> 18, 0);

  bt.at(fx::active(0) + 25)[0] = 0;  // Wrap out of PP
  bt.update(move(1), swap(2));
  CHECK_EQ(bt.pp(0, 0), 63);
  CHECK_EQ(bt.at(fx::active(1))[10], SNORLAX);
  CHECK(bt.hp(1) < 523 || !bt.flag(0, 5));  // wrapped again unless it missed
}

// A binding hit ends the target's Hyper Beam recharge: Tauros (faster)
// Hyper Beams Chansey and must recharge, Chansey's Wrap lands, and Tauros
// is bound instead of recharging (it may choose a move, not use it). When
// the hold ends Tauros chooses freely; nothing of the recharge is left.
void binding_ends_recharge() {
  Battle bt({{TAUROS, {HYPER_BEAM, TACKLE}}}, {{CHANSEY, {WRAP}}}, 102);
  bt.start();
  big_hp(bt, 1);
  big_hp(bt, 0, 5000);
  CHECK(until(bt, move(1), move(1), [&] { return bt.flag(1, 5) && bt.hp(1) < 2000; }, 12));
  CHECK(!bt.flag(0, 11));
  CHECK((bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{move(1), move(2)}));
  uint16_t h = bt.hp(1);
  while (bt.flag(1, 5)) bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(1), h);  // held through the turn of the last hit
  CHECK(!bt.flag(0, 11));
  CHECK((bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{move(1), move(2)}));
}

// Wrap aimed at a recharging Tauros ends the recharge, hit or miss.
// Electrode (Speed 378) moves first. A hit binds Tauros; a miss leaves it
// to use Hyper Beam again, spending a PP: on Electrode (Defense 238) 298 vs
// 238 quarter to 74 vs 59, (42 * 74 * 150 / 59) / 50 = 158, + 2, STAB 240,
// 204..240; a critical hit (level 200): 82 * 74 * 150 / 59 / 50 = 308, + 2,
// STAB 465, 395..465.
void binding_a_recharging_pokemon() {
  int hit = 0, missed = 0;
  for (uint64_t s = 0; s < 400 && (!hit || !missed); s++) {
    Battle bt({{ELECTRODE, {WRAP, SPLASH}}}, {{TAUROS, {HYPER_BEAM, TACKLE}}}, 500 + s);
    bt.start();
    big_hp(bt, 0);
    bt.update(move(2), move(1));
    if (!bt.flag(1, 11)) continue;
    uint16_t h = bt.hp(0);
    CHECK_EQ(bt.pp(1, 0), 4);
    bt.update(move(1), 5);
    if (bt.flag(0, 5)) {
      hit++;
      CHECK(!bt.flag(1, 11));
      CHECK_EQ(bt.hp(0), h);
      CHECK_EQ(bt.pp(1, 0), 4);
      continue;
    }
    missed++;
    int d = h - bt.hp(0);
    CHECK_EQ(bt.pp(1, 0), 3);
    CHECK_EQ(bt.mon(1)[11], 3);
    CHECK_EQ(bt.flag(1, 11), d > 0);  // a hit means another recharge
    if (d) CHECK((d >= 204 && d <= 240) || (d >= 395 && d <= 465));
  }
  CHECK(hit && missed);
}

// The target's switch: Tauros's Wrap is used afresh on the newcomer,
// spending a PP (active and party), with fresh damage: on Snorlax (Defense
// 228) 74 vs 57, (42 * 74 * 15 / 57) / 50 = 16, + 2, STAB 27, 22..27; a
// critical hit 82 * 74 * 15 / 57 / 50 = 31, + 2, STAB 49, 41..49.
void binder_uses_its_move_on_the_newcomer() {
  Battle bt({{TAUROS, {WRAP}}}, {{CHANSEY, {SPLASH}}, {SNORLAX, {SPLASH}}}, 101);
  bt.start();
  big_hp(bt, 1);
  CHECK(until(bt, move(1), move(1), [&] { return bt.flag(0, 5); }, 6));
  uint8_t pp = bt.pp(0, 0);
  bt.update(move(1), swap(2));
  CHECK_EQ(bt.pp(0, 0), pp - 1);
  CHECK_EQ(bt.mon(0)[11], pp - 1);
  int d = 523 - bt.hp(1);
  CHECK((d >= 22 && d <= 27) || (d >= 41 && d <= 49) || (d == 0 && !bt.flag(0, 5)));
}

}  // namespace

int main() {
  wrap_holds();
  binding_switches();
  binding_ends_recharge();
  binding_a_recharging_pokemon();
  binder_uses_its_move_on_the_newcomer();
  return check::finish("binding");
}
