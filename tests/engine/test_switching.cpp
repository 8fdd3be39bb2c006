// What follows a Pokemon in and out.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::swap;

namespace {

void sleep_follows_switches() {
  // Sleep counters follow the Pokemon through switches.
  Battle sl({{CHANSEY, {SPLASH}}, {TAUROS, {SPLASH}}}, {{SNORLAX, {SPORE, SPLASH}}}, 32);
  sl.start();
  sl.update(move(1), move(1));
  CHECK(sl.status(0) & 7);
  CHECK_EQ(sl.duration(0) & 0x3F, 1);
  sl.update(swap(2), move(2));
  CHECK_EQ(sl.duration(0) & 0x3F, 1 << 3);
  CHECK(sl.at(fx::party(0, 0))[20] & 7);
}

}  // namespace

int main() {
  sleep_follows_switches();
  return check::finish("switching");
}
