// Poison, burn, Toxic and Leech Seed after each action.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::swap;
using fx::until;

namespace {

void poison_and_burn() {
  // Poison and burn: 1/16 of max HP after the Pokemon's own move.
  Battle bt({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {TOXIC, SPLASH}}}, 11);
  bt.start();
  bt.status(0) = 0x08;
  bt.status(1) = 0x10;
  bt.update(move(1), move(2));
  CHECK_EQ(bt.hp(0), 703 - 43);
  CHECK_EQ(bt.hp(1), 523 - 32);
}

void toxic() {
  // Toxic: 0x88, counter from 0, n/16 on the n-th turn after; switching out
  // leaves plain poison.
  Battle tx({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {TOXIC, SPLASH}}}, 12);
  tx.start();
  CHECK(until(tx, move(1), move(1), [&] { return tx.status(0) == 0x88; }));
  CHECK(tx.flag(0, 14));
  CHECK_EQ(tx.vol(0) >> 59, 0);
  uint16_t h = tx.hp(0);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 43);
  CHECK_EQ(tx.vol(0) >> 59, 1);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 43 - 86);
  // Leech Seed on top raises the counter again: 3/16 poison, then 4/16 seed.
  tx.set_vol(0, tx.vol(0) | (1ull << 13));
  h = tx.hp(0);
  tx.update(move(1), move(2));
  CHECK_EQ(tx.hp(0), h - 3 * 43 - 4 * 43);
  CHECK_EQ(tx.vol(0) >> 59, 4);
  tx.update(swap(2), move(2));
  CHECK_EQ(tx.at(fx::party(0, 0))[20], 0x08);
  // Switching in is the Pokemon's turn: a poisoned one takes 1/16 after it.
  h = tx.at(fx::party(0, 0))[18] | tx.at(fx::party(0, 0))[19] << 8;
  tx.update(swap(2), move(2));
  CHECK_EQ(tx.hp(0), h - 43);
}

void leech_seed() {
  Battle bt({{CHANSEY, {SPLASH}}}, {{SNORLAX, {LEECH_SEED, SPLASH}}}, 51);
  bt.start();
  bt.set_hp(1, 300);
  CHECK(until(bt, move(1), move(1), [&] { return bt.flag(0, 13); }));
  uint16_t h0 = bt.hp(0), h1 = bt.hp(1);
  bt.update(move(1), move(2));
  CHECK_EQ(bt.hp(0), h0 - 43);
  CHECK_EQ(bt.hp(1), h1 + 43);
  // Grass types are immune.
  Battle v({{VENUSAUR, {SPLASH}}}, {{SNORLAX, {LEECH_SEED}}}, 52);
  v.start();
  for (int i = 0; i < 4; i++) v.update(move(1), move(1));
  CHECK(!v.flag(0, 13));
}

// A seeded, burned Chansey at 43 HP faints to the burn (703 / 16 = 43) and
// the seed still heals Snorlax its full 43.
void seed_after_a_knockout() {
  Battle ls({{SNORLAX, {SPLASH}}}, {{CHANSEY, {SPLASH}}, {CHANSEY, {SPLASH}}}, 71);
  ls.start();
  ls.set_hp(0, 100);
  ls.set_hp(1, 43);
  ls.status(1) = 0x10;
  ls.set_vol(1, ls.vol(1) | (1ull << 13));
  ls.update(move(1), move(1));
  CHECK_EQ(ls.hp(1), 0);
  CHECK_EQ(ls.hp(0), 100 + 703 / 16);
}

}  // namespace

int main() {
  poison_and_burn();
  toxic();
  leech_seed();
  seed_after_a_knockout();
  return check::finish("residual");
}
