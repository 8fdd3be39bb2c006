// Reflect and Light Screen: while up, the damage formula doubles the
// defender's Defense (Reflect) or Special (Light Screen), except on a
// critical hit (damage.cpp). They last until the Pokemon leaves or Haze.
#include "battle.h"

namespace gen1::engine {

void Battle::screen(int p, Effect e) { set(p, e == Effect::Reflect ? V_REFLECT : V_LIGHT_SCREEN); }

}  // namespace gen1::engine
