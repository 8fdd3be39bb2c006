// The damage formula, criticals and accuracy, checked over many seeds
// against ranges worked out by hand. All Pokemon are level 100 with DVs 15
// and full stat experience, so a stat is (base + 15) * 2 + 63 + 5 and HP is
// (base + 15) * 2 + 63 + 110.
#include "battle_fixture.h"

using fx::Battle;
using fx::move;

namespace {

enum : uint8_t {
  TAUROS = 128, CHANSEY = 113, STARMIE = 121, GYARADOS = 130, GENGAR = 94, GOLEM = 76,
  SNORLAX = 143, ELECTRODE = 101,
};
enum : uint8_t {
  BODY_SLAM = 34, THUNDERBOLT = 85, EXPLOSION = 153, SPLASH = 150, SLASH = 163,
  FOCUS_ENERGY = 116, SEISMIC_TOSS = 69, SWIFT = 129,
};

struct Case {
  const char *name;
  uint8_t attacker, move, defender;
  bool reflect;
  int lo, hi, crit_lo, crit_hi;  // 0 for a move that never deals damage
  int crit_rate;                 // out of 256
};

// Tauros atk 298, Chansey def 108: over 255, so 74 and 27.
//   (42 * 74 * 85 / 27) / 50 = 195, +2 = 197, STAB 295; roll 217/255: 251.
//   Critical: level 200 -> 82: 382 + 2 = 384, STAB 576, low 490.
// With Reflect the defense is 216 -> 54: 97 + 2 = 99, STAB 148, low 125; a
// critical ignores Reflect. Tauros base speed 110: 55/256 criticals.
// Starmie spc 298 vs Gyarados spc 298 -> 74/74: 42 * 95 / 50 = 79, +2 = 81,
//   no STAB, x2 Water x2 Flying = 324, low 275; critical 82 * 95 / 50 + 2 =
//   157 -> 628, low 534. Starmie base speed 115: 57/256.
// Golem atk 318 -> 79; Snorlax def 228 -> 57, then halved by Explosion, 28:
//   42 * 79 * 170 / 28 / 50 = 402, +2 = 404, low 343; critical 786 + 2 = 788,
//   low 670. Golem base speed 45: 22/256.
// Electrode atk 198, Golem def 358: the defense over 255 scales both (49,
//   89) before Explosion halves it (44): 42 * 49 * 170 / 44 / 50 = 159, +2,
//   Rock resists: 80, low 68; critical 310 + 2 -> 156, low 132. Base speed
//   140: 70/256.
// Body Slam on Gengar: Ghost is immune to Normal.
const Case CASES[] = {
    {"body slam", TAUROS, BODY_SLAM, CHANSEY, false, 251, 295, 490, 576, 55},
    {"body slam into reflect", TAUROS, BODY_SLAM, CHANSEY, true, 125, 148, 490, 576, 55},
    {"4x super effective", STARMIE, THUNDERBOLT, GYARADOS, false, 275, 324, 534, 628, 57},
    {"explosion halves defense", GOLEM, EXPLOSION, SNORLAX, false, 343, 404, 670, 788, 22},
    {"explosion halves after scaling", ELECTRODE, EXPLOSION, GOLEM, false, 68, 80, 132, 156, 70},
    {"immune", TAUROS, BODY_SLAM, GENGAR, false, 0, 0, 0, 0, 0},
};

void run_case(const Case &c) {
  const int N = 4000;
  int lo = 1 << 30, hi = 0, clo = 1 << 30, chi = 0, crits = 0, misses = 0, other = 0;
  for (int s = 0; s < N; s++) {
    Battle bt({{c.attacker, {c.move}}}, {{c.defender, {SPLASH}}}, 0x9E3779B97F4A7C15ull * (s + 1));
    bt.start();
    if (c.reflect) bt.set_vol(1, bt.vol(1) | (1ull << 16));
    fx::st16(bt.mon(1), 2000);  // room for every critical
    bt.set_hp(1, 2000);
    uint16_t before = bt.hp(1);
    bt.update(move(1), move(1));
    int d = before - bt.hp(1);
    if (d == 0) {
      misses++;
    } else if (d >= c.lo && d <= c.hi) {
      lo = d < lo ? d : lo;
      hi = d > hi ? d : hi;
    } else if (d >= c.crit_lo && d <= c.crit_hi) {
      crits++;
      clo = d < clo ? d : clo;
      chi = d > chi ? d : chi;
    } else {
      other++;
    }
  }
  std::fprintf(stderr, "%s: misses %d crits %d\n", c.name, misses, crits);
  CHECK_EQ(other, 0);
  if (!c.hi) {
    CHECK_EQ(misses, N);
    return;
  }
  CHECK_EQ(lo, c.lo);
  CHECK_EQ(hi, c.hi);
  CHECK_EQ(clo, c.crit_lo);
  CHECK_EQ(chi, c.crit_hi);
  // 100% moves miss 1 time in 256; criticals at rate/256 of hits.
  double hits = N - misses;
  CHECK(misses > 0 && misses < N * 4 / 256);
  double rate = crits / hits, want = c.crit_rate / 256.0;
  CHECK(rate > want - 0.025 && rate < want + 0.025);
}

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
      if (k == 0) boosts[2] = 0x0A;  // accuracy -6
      else boosts[2] = 0x60;         // evasion +6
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

// Seismic Toss deals the level and ignores types; Gengar is not immune.
void fixed_damage() {
  Battle bt({{TAUROS, {SEISMIC_TOSS}, 73}}, {{GENGAR, {SPLASH}}}, 3);
  bt.start();
  uint16_t before = bt.hp(1);
  for (int t = 0; t < 3 && bt.hp(1) == before; t++) bt.update(move(1), move(1));
  CHECK_EQ(before - bt.hp(1), 73);
}

}  // namespace

int main() {
  for (const Case &c : CASES) run_case(c);
  crit_modifiers();
  accuracy_stages();
  fixed_damage();
  return check::finish("damage");
}
