// Substitute: its cost, what it blocks, what breaks it.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::until;

namespace {

void substitute() {
  // 703 / 4 = 175 paid, the substitute has 176. Toxic is blocked, Thunder
  // Wave is not, and damage goes to the substitute.
  Battle bt({{CHANSEY, {SUBSTITUTE, SPLASH}}}, {{SNORLAX, {TOXIC, THUNDER_WAVE, SEISMIC_TOSS}}}, 41);
  bt.start();
  bt.update(move(1), move(1));
  CHECK_EQ(bt.hp(0), 528);
  CHECK(bt.flag(0, 10));
  CHECK_EQ((bt.vol(0) >> 40) & 0xFF, 176);
  CHECK_EQ(bt.status(0), 0);
  bt.update(move(2), move(3));
  CHECK_EQ(bt.hp(0), 528);
  CHECK_EQ((bt.vol(0) >> 40) & 0xFF, 76);
  CHECK(until(bt, move(2), move(2), [&] { return bt.status(0) == 0x40; }, 5));
  bt.update(move(2), move(3));  // 100 breaks the 76 left
  CHECK(!bt.flag(0, 10));
  CHECK_EQ(bt.hp(0), 528);

  // Below a quarter it fails; at exactly a quarter it is made and the user
  // faints. Max 703: 175 fails (700 < 703), 176 leaves 1; max 704: 176 faints.
  struct Edge {
    uint16_t max, hp, hp_after;
    bool made;
  };
  for (Edge e : {Edge{703, 175, 175, false}, Edge{703, 176, 1, true}, Edge{704, 176, 0, true}}) {
    Battle q({{CHANSEY, {SUBSTITUTE}}}, {{SNORLAX, {SPLASH}}}, 43);
    q.start();
    fx::st16(q.mon(0), e.max);
    q.set_hp(0, e.hp);
    q.update(move(1), move(1));
    CHECK_EQ(q.hp(0), e.hp_after);
    CHECK_EQ(q.flag(0, 10), e.made);
  }

  // Explosion that breaks a substitute leaves the user standing.
  Battle ex({{GOLEM, {EXPLOSION}}}, {{CHANSEY, {SUBSTITUTE}}}, 42);
  ex.start();
  ex.update(move(1), move(1));  // Golem is slower: Chansey's substitute is up
  CHECK(!ex.flag(1, 10));
  CHECK_EQ(ex.hp(0), 363);
  CHECK_EQ(ex.hp(1), 528);
}

}  // namespace

int main() {
  substitute();
  return check::finish("substitute");
}
