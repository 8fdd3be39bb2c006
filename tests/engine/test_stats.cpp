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

}  // namespace

int main() {
  paralysis_drop_reapplied();
  immune_and_burned_on_entry();
  haze();
  return check::finish("stats");
}
