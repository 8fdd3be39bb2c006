// Critical-hit chances.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

// High-critical moves multiply the chance by 8 (capped at 255/256); Focus
// Energy quarters it. Tauros: 55 -> 255 with Slash, 55/4 = 13 with Focus
// Energy. Slash on Chansey: 42*74*70/27/50 = 161, +2, STAB 244: a critical
// is anything above 244.
void crit_modifiers() {
  const int N = 3000;
  int slash = 0, focused = 0, hits_a = 0, hits_b = 0;
  for (int s = 0; s < N; s++) {
    for (int fe = 0; fe < 2; fe++) {
      Battle bt({{TAUROS, {fe ? BODY_SLAM : SLASH}}}, {{CHANSEY, {SPLASH}}}, 77 + 1000003ull * s);
      bt.start();
      if (fe) bt.set_vol(0, bt.vol(0) | (1ull << 9));
      uint16_t before = bt.hp(1);
      bt.update(move(1), move(1));
      int d = before - bt.hp(1);
      if (!d) continue;
      if (fe) {
        hits_b++;
        focused += d > 295;
      } else {
        hits_a++;
        slash += d > 244;
      }
    }
  }
  double a = double(slash) / hits_a, b = double(focused) / hits_b;
  std::fprintf(stderr, "slash crit %.4f, focus energy crit %.4f\n", a, b);
  CHECK(a > 0.985);
  CHECK(b > 13 / 256.0 - 0.015 && b < 13 / 256.0 + 0.015);
}

}  // namespace

int main() {
  crit_modifiers();
  return check::finish("critical_hits");
}
