// Counter: twice the last damage dealt, when the opponent's last move was a
// damaging Normal or Fighting move other than Counter. It goes last
// (priority -1) and fails if the opponent has yet to move this turn. The
// last damage is whatever the last damaging move dealt (substitute damage
// included), left alone by the moves that keep it (moves.cpp).
#include "battle.h"

namespace gen1::engine {

bool Battle::counter_fails(int p, uint16_t before) {
  int q = 1 - p;
  uint8_t lm = side(q)[LAST_USED];
  const Move &l = MOVES[lm <= data::STRUGGLE ? lm : 0];
  return pending_move[q] || lm == data::COUNTER || !l.power || l.type > 1 || !before;
}

}  // namespace gen1::engine
