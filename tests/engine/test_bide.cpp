// Bide.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::swap;

namespace {

void bide_doubles_damage() {
  // Bide: twice the damage taken while it ran.
  Battle bd({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 63);
  bd.start();
  big_hp(bd, 1);
  bd.update(move(1), move(1));  // Tauros first: 100 before Bide starts
  CHECK(bd.flag(0, 0));
  int taken = 0;
  for (int t = 0; t < 4 && bd.hp(1) == 2000; t++) {
    uint16_t before = bd.hp(0);
    bd.update(move(1), move(1));
    taken += before - bd.hp(0);
    if (bd.flag(0, 0)) CHECK_EQ((bd.vol(0) >> 24) & 0xFFFF, taken);
  }
  CHECK(taken == 200 || taken == 300);
  CHECK_EQ(2000 - bd.hp(1), 2 * taken);
  CHECK(!bd.flag(0, 0));
}

void opponent_switch() {
  // Bide: the opponent's switch adds the last damage again.
  Battle bs({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}, {SNORLAX, {SPLASH}}}, 112);
  bs.start();
  big_hp(bs, 1);
  bs.update(move(1), move(1));  // 100 taken before Bide
  bs.update(move(1), move(1));  // 100 stored
  if (bs.flag(0, 0)) {
    bs.update(move(1), swap(2));
    // Stored: 100 from the toss, +100 for the switch (last damage 100).
    if (bs.flag(0, 0))
      CHECK_EQ((bs.vol(0) >> 24) & 0xFFFF, 200);
    else
      CHECK_EQ(523 - bs.hp(1), 400);
  }
}

void lost_turns_end_bide() {
  // Bide ends, not pauses, on a turn it cannot move: asleep, frozen, or held
  // by the opponent's binding move.
  struct Row {
    const char *name;
    uint8_t status;
    bool bound;
  };
  const Row rows[] = {{"asleep", 3, false}, {"frozen", 0x20, false}, {"bound", 0, true}};
  for (const Row &r : rows) {
    Battle bt({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 151);
    bt.start();
    bt.update(move(1), move(1));  // Tauros tosses first, then Bide starts
    CHECK(bt.flag(0, 0));
    bt.status(0) = r.status;
    if (r.bound) bt.set_vol(1, bt.vol(1) | (1ull << 5) | (2ull << 21));
    bt.update(move(1), move(1));
    check::that(!bt.flag(0, 0) && !((bt.duration(0) >> 25) & 7) && bt.hp(1) == 353,
                std::string("bide ") + r.name + ": still running");
  }
}

// Bide's release ignores types and reaches a Pokemon underground. Chansey
// (Speed 198) starts Bide before Golem (188) tosses for 100; Golem tosses
// until the turn before the release and then starts Dig, whose charging
// turn keeps the last damage, so Bide stores the 100 once more: the
// release, twice the 100 per toss plus that 100, still hits it, in full
// although Golem resists Normal moves. Golem's 363 HP are raised to 2000 for room.
void release_through_dig_and_types() {
  Battle bt({{CHANSEY, {BIDE}}}, {{GOLEM, {SEISMIC_TOSS, DIG}}}, 64);
  bt.start();
  big_hp(bt, 1);
  bt.update(move(1), move(1));
  CHECK(bt.flag(0, 0));
  int left = int((bt.vol(0) >> 21) & 7), tosses = 1;
  CHECK(left == 2 || left == 3);
  for (; left > 2; left--, tosses++) bt.update(move(1), move(1));
  bt.update(move(1), move(2));  // Golem digs in
  CHECK(bt.flag(1, 6));
  CHECK_EQ((bt.vol(0) >> 24) & 0xFFFF, 100 * (tosses + 1));
  bt.update(move(1), move(1));  // the release comes first
  CHECK(!bt.flag(0, 0));
  CHECK_EQ(2000 - bt.hp(1), 2 * 100 * (tosses + 1));
}

// Switching out ends Bide with what it stored; nothing stored releases
// nothing (the move fails and the last damage is 0).
void switch_and_empty_release() {
  Battle sw({{CHANSEY, {BIDE}}, {SNORLAX, {SPLASH}}}, {{TAUROS, {SEISMIC_TOSS}}}, 65);
  sw.start();
  sw.update(move(1), move(1));
  CHECK(sw.flag(0, 0));
  sw.update(swap(2), move(1));
  sw.update(swap(2), move(1));  // Chansey back: no Bide, nothing stored
  CHECK(!sw.flag(0, 0));
  CHECK_EQ((sw.vol(0) >> 24) & 0xFFFF, 0);
  CHECK_EQ((sw.duration(0) >> 25) & 7, 0);

  Battle em({{CHANSEY, {BIDE}}}, {{SNORLAX, {SPLASH}}}, 66);
  em.start();
  for (int i = 0; i < 4 && (i == 0 || em.flag(0, 0)); i++) em.update(move(1), move(1));
  CHECK(!em.flag(0, 0));
  CHECK_EQ(em.hp(1), 523);
  CHECK_EQ(fx::ld16(em.at(370)), 0);
}

// A miss against the Bide user stores nothing: Tauros (faster) at accuracy
// -6 hits with 255 * 25 / 100 = 63 of 256, so most tosses miss; whatever
// the mix, the release is twice 100 per toss that hit after Bide began.
void misses_store_nothing() {
  int with_misses = 0;
  for (int s = 0; s < 30; s++) {
    Battle bt({{CHANSEY, {BIDE}}}, {{TAUROS, {SEISMIC_TOSS}}}, 400 + s);
    bt.start();
    big_hp(bt, 1);
    bt.at(fx::active(1) + 14)[0] = 0x0A;  // accuracy -6
    bt.update(move(1), move(1));          // Tauros first, then Bide starts
    int hits = 0, turns = 0;
    while (bt.flag(0, 0)) {
      uint16_t h = bt.hp(0);
      bt.update(move(1), move(1));
      turns++;
      hits += bt.hp(0) < h;  // the release turn's toss comes first, stored too
    }
    with_misses += hits < turns;
    check::that(2000 - bt.hp(1) == 200 * hits, "seed " + std::to_string(s) + ": released " +
                                                   std::to_string(2000 - bt.hp(1)) + " for " +
                                                   std::to_string(hits) + " hits");
  }
  CHECK(with_misses > 10);
}

}  // namespace

int main() {
  bide_doubles_damage();
  opponent_switch();
  lost_turns_end_bide();
  release_through_dig_and_types();
  switch_and_empty_release();
  misses_store_nothing();
  return check::finish("bide");
}
