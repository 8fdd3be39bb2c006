// Status moves and the types they cannot reach.
// Numbers: see battle_fixture.h for the stats of the Pokemon used.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::until;

namespace {

// Which paralysing moves a type shrugs off: Glare reaches a Ghost (only
// Thunder Wave respects immunity).
void immunity_and_thaw() {
  struct Row {
    const char *name;
    uint8_t a, am, d;
    uint8_t d_status, want;  // defender status before, and once the move lands
  };
  const Row rows[] = {
      {"glare on a ghost", TAUROS, GLARE, GENGAR, 0, 0x40},
      {"thunder wave on ground", TAUROS, THUNDER_WAVE, GOLEM, 0, 0},
  };
  for (const Row &r : rows) {
    Battle bt({{r.a, {r.am}}}, {{r.d, {SPLASH}}}, 141);
    bt.start();
    big_hp(bt, 1);
    bt.status(1) = r.d_status;
    // Up to 12 tries past the accuracy rolls; a move that must fail never
    // changes the status.
    bool changed = until(bt, move(1), move(1), [&] { return bt.status(1) != r.d_status; }, 12);
    check::that(bt.status(1) == r.want && changed == (r.want != r.d_status),
                std::string(r.name) + ": status " + std::to_string(bt.status(1)));
  }
}

}  // namespace

int main() {
  immunity_and_thaw();
  return check::finish("status_moves");
}
