// Metronome uses a random move other than itself and Struggle; Mirror Move
// uses the move the opponent last used since this Pokemon came in (it fails
// on none, or on Mirror Move). The called move runs as if chosen, with the
// last damage as it stood.
#include "battle.h"

namespace gen1::engine {

// Returns whether another move was used in the calling move's place.
bool Battle::call_other_move(int p, Effect e, uint16_t before) {
  int q = 1 - p;
  uint8_t x;
  if (e == Effect::Metronome) {
    x = uint8_t(1 + range(163));
    if (x >= data::METRONOME) x++;
    // The called move is the last selected: a hold it starts locks no slot.
    side(p)[LAST_SELECTED] = x;
  } else {
    x = b[LAST_MOVES + 2 * q];
    if (!x || x > data::STRUGGLE || x == data::MIRROR_MOVE) return false;
  }
  set_last_damage(before);
  use(p, x, false);
  return true;
}

}  // namespace gen1::engine
