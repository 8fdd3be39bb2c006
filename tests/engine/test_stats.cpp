// Stat stages and modified stats: the paralysis and burn drops, Haze.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::swap;
using fx::until;

namespace {

void paralysis_drop_reapplied() {
  Battle bt({{CHANSEY, {AGILITY, SPLASH}}}, {{SNORLAX, {THUNDER_WAVE, SWORDS_DANCE}}}, 21);
  bt.start();
  CHECK(until(bt, move(2), move(1), [&] { return bt.status(0) == 0x40; }));
  CHECK_EQ(bt.stat(0, SPE), 198 / 4);
  // The opponent's stat move applies the paralysis drop again: 49 / 4.
  CHECK(until(bt, move(2), move(2), [&] { return bt.boost(1, 0) == 2; }));
  CHECK_EQ(bt.stat(1, ATK), 636);
  CHECK_EQ(bt.stat(0, SPE), 12);
  // Its own Agility recomputes speed from the stat, losing the drop: 198 * 2.
  CHECK(until(bt, move(1), move(2), [&] { return bt.boost(0, 2) == 2; }));
  CHECK_EQ(bt.stat(0, SPE), 396);
}

// A stat already at 999 cannot rise, but the stage keeps one step of the
// move: it is raised first, then lowered once when the stat turns out to be
// at its cap. Dragonite's Attack is (134 + 15) * 2 + 68 = 366; Swords Dance
// twice: +2 is 366 * 2 = 732, +4 is 366 * 3 = 1098, capped at 999. A third:
// +4 -> +6 -> +5, Attack 999; a fourth: +5 -> +6 (the cap) -> +5. Sharpen
// (+1) at +4: +5 -> +4. A rise that fails applies no paralysis drop to the
// opponent again (one that works quarters its Speed once more).
void raise_at_999() {
  const uint8_t DRAGONITE = 149, SHARPEN = 159;
  struct Row {
    const char *name;
    uint8_t last;  // the move used after two Swords Dances
    int stage;
    bool fails;
  };
  const Row rows[] = {
      {"swords dance x3", SWORDS_DANCE, 5, true},
      {"sharpen after the cap", SHARPEN, 4, true},
      {"swords dance x2: capped", 0, 4, false},
  };
  for (const Row &r : rows) {
    Battle bt({{DRAGONITE, {SWORDS_DANCE, SHARPEN}}}, {{CHANSEY, {SPLASH}}}, 24);
    bt.start();
    bt.status(1) = 0x40;
    bt.set_stat(1, SPE, 2000);
    bt.update(move(1), move(1));
    uint16_t speed = bt.stat(1, SPE);
    bt.update(move(1), move(1));
    if (r.last) {
      speed = bt.stat(1, SPE);
      bt.update(move(r.last == SHARPEN ? 2 : 1), move(1));
    }
    check::that(bt.boost(0, 0) == r.stage && bt.stat(0, ATK) == 999,
                std::string(r.name) + ": stage " + std::to_string(bt.boost(0, 0)) + ", attack " +
                    std::to_string(bt.stat(0, ATK)));
    CHECK_EQ(bt.stat(1, SPE), r.fails ? speed : speed / 4);
  }
  // At +5 the cap still takes the step: +5 -> +6 -> +5.
  Battle bt({{DRAGONITE, {SWORDS_DANCE}}}, {{CHANSEY, {SPLASH}}}, 26);
  bt.start();
  for (int i = 0; i < 4; i++) bt.update(move(1), move(1));
  CHECK_EQ(bt.boost(0, 0), 5);
  CHECK_EQ(bt.stat(0, ATK), 999);
}

// A stat already at 1 cannot fall, and the stage likewise keeps one step.
// Attack 2, Growl: -1 gives 2 * 66 / 100 = 1. A second Growl: -1 -> -2 ->
// -1, Attack 1. Defense 2, Screech (-2): 2 * 50 / 100 = 1 at -2; again:
// -2 -> -4 -> -3, Defense 1.
void lower_at_1() {
  const uint8_t SCREECH = 103;
  struct Row {
    const char *name;
    uint8_t move;
    int stat, uses, stage;
  };
  const Row rows[] = {
      {"growl once", GROWL, ATK, 1, -1},
      {"growl twice", GROWL, ATK, 2, -1},
      {"screech once", SCREECH, DEF, 1, -2},
      {"screech twice", SCREECH, DEF, 2, -3},
  };
  for (const Row &r : rows) {
    Battle bt({{SNORLAX, {r.move}}}, {{CHANSEY, {SPLASH}}}, 25);
    bt.start();
    fx::st16(bt.mon(1) + 2 * r.stat, 2);
    bt.set_stat(1, r.stat, 2);
    for (int i = 0; i < r.uses; i++) bt.update(move(1), move(1));
    check::that(bt.boost(1, r.stat - 1) == r.stage && bt.stat(1, r.stat) == 1,
                std::string(r.name) + ": stage " + std::to_string(bt.boost(1, r.stat - 1)) + ", stat " +
                    std::to_string(bt.stat(1, r.stat)));
  }
}

void immune_and_burned_on_entry() {
  // Ground is immune to Thunder Wave; Burn halves attack on entry.
  Battle g({{GOLEM, {SPLASH}}}, {{SNORLAX, {THUNDER_WAVE}}}, 22);
  g.start();
  for (int i = 0; i < 5; i++) g.update(move(1), move(1));
  CHECK_EQ(g.status(0), 0);
  Battle br({{SNORLAX, {SPLASH}}, {TAUROS, {SPLASH}}}, {{CHANSEY, {SPLASH}}}, 23);
  br.at(fx::party(0, 1))[20] = 0x10;
  br.start();
  br.update(swap(2), move(1));
  CHECK_EQ(br.stat(0, ATK), 298 / 2);
}

void haze() {
  // Haze: stages, confusion and screens end for both; the opponent's status
  // is cured; the user's bad poison becomes poison.
  Battle hz({{CHANSEY, {SPLASH}}}, {{SNORLAX, {SWORDS_DANCE, HAZE}}}, 81);
  hz.start();
  hz.update(move(1), move(1));
  hz.status(0) = 0x40;
  hz.status(1) = 0x88;
  hz.set_vol(1, hz.vol(1) | (1ull << 14));
  hz.set_vol(0, hz.vol(0) | (1ull << 7) | (3ull << 18) | (1ull << 16));
  hz.update(move(1), move(2));
  CHECK_EQ(hz.boost(1, 0), 0);
  CHECK_EQ(hz.stat(1, ATK), 318);
  CHECK_EQ(hz.status(0), 0);
  CHECK(!hz.flag(0, 7) && !hz.flag(0, 16));
  CHECK_EQ(hz.status(1), 0x08);
  CHECK(!hz.flag(1, 14));
}

// Haze cures the slower foe: asleep or frozen, it still loses its action
// that turn; paralysed, it moves (Tackle on Electrode).
void haze_cures_before_the_move() {
  for (uint8_t st : {uint8_t(0x03), uint8_t(0x20), uint8_t(0x40)}) {
    Battle hz({{ELECTRODE, {HAZE}}}, {{SNORLAX, {TACKLE}}}, 82);
    hz.start();
    fx::big_hp(hz, 0);
    hz.status(1) = st;
    hz.update(move(1), move(1));
    CHECK_EQ(hz.status(1), 0);
    CHECK_EQ(hz.hp(0) < 2000, st == 0x40);
  }
}

}  // namespace

int main() {
  raise_at_999();
  lower_at_1();
  paralysis_drop_reapplied();
  immune_and_burned_on_entry();
  haze();
  haze_cures_before_the_move();
  return check::finish("stats");
}
