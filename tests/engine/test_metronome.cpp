// Metronome and Mirror Move.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::swap;
using fx::until;

namespace {

void metronome() {
  // Metronome never calls itself and spends its own PP.
  for (int s = 0; s < 200; s++) {
    Battle mt({{CHANSEY, {METRONOME}}}, {{SNORLAX, {SPLASH}}}, 1000 + s);
    mt.start();
    mt.update(move(1), move(1));
    uint8_t used = mt.at(fx::side(0))[183];
    CHECK(used != METRONOME && used >= 1 && used <= 164);
    CHECK_EQ(mt.mon(0)[11], 9);  // the party record; Transform may reset the active PP
  }
}

void mirror_move_after_switch() {
  // Mirror Move fails right after the target came in.
  Battle mm({{PIDGEOT, {MIRROR_MOVE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SEISMIC_TOSS}}}, 113);
  mm.start();
  mm.update(move(1), swap(2));
  CHECK_EQ(mm.hp(1), 523);
}

bool is_one_of(uint8_t m, std::initializer_list<uint8_t> set) {
  for (uint8_t x : set)
    if (x == m) return true;
  return false;
}

// Metronome calling a two-turn move charges it: the next turn is locked
// ([5]) and executes the called move with no PP spent; Metronome's PP were
// spent once (10 -> 9). Seeds are searched for each kind of call.
void metronome_calls_a_charge_move() {
  const auto charging = {
      uint8_t(13), uint8_t(19),  uint8_t(76),
      uint8_t(91), uint8_t(130), uint8_t(143)};  // Razor Wind, Fly, Solar Beam, Dig, Skull Bash, Sky Attack
  int found = 0;
  for (int s = 0; s < 3000 && found < 3; s++) {
    Battle bt({{CHANSEY, {METRONOME}}}, {{SNORLAX, {SPLASH}}}, 5000 + s);
    bt.start();
    big_hp(bt, 1);
    bt.update(move(1), move(1));
    uint8_t called = bt.at(fx::side(0))[183];
    if (!is_one_of(called, charging)) continue;
    found++;
    CHECK(bt.flag(0, 4));
    CHECK_EQ(bt.hp(1), 2000);
    CHECK(bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
    CHECK_EQ(bt.pp(0, 0), 9);
    bt.update(move(1), move(1));
    CHECK(!bt.flag(0, 4));
    CHECK_EQ(bt.at(fx::side(0))[183], called);
    CHECK_EQ(bt.pp(0, 0), 9);
  }
  CHECK_EQ(found, 3);
}

// Metronome calling a binding move binds: the choice stays locked on the
// Metronome slot, and the next turns repeat the first hit's damage with no
// PP spent and no new Metronome draw (the last move stays the binding one).
void metronome_calls_a_binding_move() {
  const auto binding = {uint8_t(20), uint8_t(35), uint8_t(83), uint8_t(128)};  // Bind, Wrap, Fire Spin, Clamp
  int found = 0;
  for (int s = 0; s < 3000 && found < 3; s++) {
    Battle bt({{CHANSEY, {METRONOME, SPLASH}}}, {{SNORLAX, {SPLASH}}}, 9000 + s);
    bt.start();
    big_hp(bt, 1);
    bt.update(move(1), move(1));
    uint8_t called = bt.at(fx::side(0))[183];
    if (!is_one_of(called, binding) || !bt.flag(0, 5)) continue;
    found++;
    // The called move is the last selected and sits in no slot: the
    // ordinary list, though the hold goes on.
    CHECK_EQ(bt.at(fx::side(0))[182], called);
    CHECK((bt.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{move(1), move(2)}));
    int per = fx::ld16(bt.at(370));
    CHECK_EQ(2000 - bt.hp(1), per);
    uint16_t h = bt.hp(1);
    bt.update(move(1), move(1));
    CHECK_EQ(h - bt.hp(1), per);
    CHECK_EQ(bt.at(fx::side(0))[183], called);
    CHECK_EQ(bt.pp(0, 0), 9);
  }
  CHECK_EQ(found, 3);
}

// Mirror Move copies a two-turn move once it has landed, not on its
// charging turn: Pidgeot (Speed 298) finds nothing to mirror on turn 2,
// Golem (188) still underground; on turn 3 it mirrors the Dig, charging it
// itself; turn 4 is locked and Pidgeot's Dig lands. Mirror Move copying a
// binding move binds with the choice locked on the Mirror Move slot:
// Pidgeot, bound by Snorlax's Wrap, mirrors the Wrap once free.
void mirror_move_calls_charge_and_binding_moves() {
  Battle dg({{PIDGEOT, {MIRROR_MOVE}}}, {{GOLEM, {DIG, SPLASH}}}, 130);
  dg.start();
  big_hp(dg, 1);
  dg.update(move(1), move(1));  // nothing to mirror yet; Golem digs in
  dg.update(move(1), 5);
  CHECK(!dg.flag(0, 4));
  dg.update(move(1), move(2));
  CHECK(dg.flag(0, 4) && dg.flag(0, 6));
  CHECK(dg.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{5});
  CHECK_EQ(dg.pp(0, 0), 17);
  dg.update(5, move(2));
  CHECK(dg.hp(1) < 2000);
  CHECK_EQ(dg.pp(0, 0), 17);

  Battle wr({{PIDGEOT, {MIRROR_MOVE}}}, {{SNORLAX, {WRAP}}}, 131);
  wr.start();
  big_hp(wr, 0);
  big_hp(wr, 1);
  CHECK(until(wr, move(1), move(1), [&] { return wr.flag(1, 5); }, 10));
  CHECK(until(wr, move(1), move(1), [&] { return wr.flag(0, 5); }, 12));
  CHECK_EQ(wr.at(fx::side(0))[183], WRAP);
  CHECK(wr.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{move(1)});
}

}  // namespace

int main() {
  metronome();
  mirror_move_after_switch();
  metronome_calls_a_charge_move();
  metronome_calls_a_binding_move();
  mirror_move_calls_charge_and_binding_moves();
  return check::finish("metronome");
}
