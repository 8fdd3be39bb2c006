// Secondary effects of damaging moves, and thawing.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;

namespace {

void fire_thaws() {
  // Frozen: no move until a Fire move thaws it.
  Battle fz({{CHANSEY, {SEISMIC_TOSS}}}, {{SNORLAX, {EMBER}}}, 33);
  fz.start();
  fz.status(0) = 0x20;
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 523);
  CHECK(!(fz.status(0) & 0x20));
  fz.update(move(1), move(1));
  CHECK_EQ(fz.hp(1), 423);
}

// A Fire move with a burn chance thaws a frozen target, and that hit never
// burns it: the burn roll is made while the target is still frozen. Fire
// Spin, with no burn chance, does not thaw at all. Without the rule about a
// tenth of Ember's hits (26/256) and 30% of Fire Blast's (77/256) would burn.
void fire_on_frozen() {
  struct Row {
    const char *name;
    uint8_t move;
    bool thaws;
  };
  for (const Row &r :
       {Row{"ember", EMBER, true}, Row{"fire blast", FIRE_BLAST, true}, Row{"fire spin", FIRE_SPIN, false}}) {
    int hits = 0, thawed = 0, burned = 0;
    for (int s = 0; s < 200; s++) {
      Battle bt({{CHARIZARD, {r.move}}}, {{SNORLAX, {SPLASH}}}, 1000 + 7919ull * s);
      bt.start();
      big_hp(bt, 1);
      bt.status(1) = 0x20;
      bt.update(move(1), move(1));
      if (bt.hp(1) == 2000) continue;
      hits++;
      thawed += bt.status(1) != 0x20;
      burned += (bt.status(1) & 0x10) != 0;
    }
    check::that(hits > 100 && burned == 0 && thawed == (r.thaws ? hits : 0),
                std::string(r.name) + ": " + std::to_string(hits) + " hits, " + std::to_string(thawed) +
                    " thawed, " + std::to_string(burned) + " burned");
  }
}

}  // namespace

int main() {
  fire_thaws();
  fire_on_frozen();
  return check::finish("secondary_effects");
}
