// Accuracy and evasion stages.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::move;

namespace {

// Accuracy stages: at -6 accuracy a 100% move hits 255 * 25/100 = 63 in 256.
// Evasion +6 against it is the same; Swift ignores both.
void accuracy_stages() {
  const int N = 4000;
  int hit_acc = 0, hit_eva = 0, hit_swift = 0;
  for (int s = 0; s < N; s++) {
    for (int k = 0; k < 3; k++) {
      Battle bt({{TAUROS, {k == 2 ? SWIFT : SEISMIC_TOSS}}}, {{CHANSEY, {SPLASH}}}, 5 + 7919ull * s);
      bt.start();
      uint8_t *boosts = bt.at(fx::active(k == 0 ? 0 : 1) + 12);
      if (k == 0)
        boosts[2] = 0x0A;  // accuracy -6
      else
        boosts[2] = 0x60;  // evasion +6
      uint16_t before = bt.hp(1);
      bt.update(move(1), move(1));
      bool hit = bt.hp(1) != before;
      (k == 0 ? hit_acc : k == 1 ? hit_eva : hit_swift) += hit;
    }
  }
  double want = 63 / 256.0;
  CHECK(hit_acc > N * (want - 0.025) && hit_acc < N * (want + 0.025));
  CHECK(hit_eva > N * (want - 0.025) && hit_eva < N * (want + 0.025));
  CHECK_EQ(hit_swift, N);
}

}  // namespace

int main() {
  accuracy_stages();
  return check::finish("accuracy");
}
