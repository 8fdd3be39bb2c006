// The damage formula checked over many seeds against ranges worked out by
// hand, and the drain and recoil that follow a hit. All Pokemon are level 100 with DVs 15
// and full stat experience, so a stat is (base + 15) * 2 + 63 + 5 and HP is
// (base + 15) * 2 + 63 + 110.
#include "battle_fixture.h"

using namespace fx::id;
using fx::Battle;
using fx::big_hp;
using fx::move;
using fx::until;

namespace {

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

void drain() {
  // Mega Drain heals half of the HP taken.
  Battle md({{VENUSAUR, {MEGA_DRAIN}}}, {{SNORLAX, {SPLASH}}}, 53);
  md.start();
  md.set_hp(0, 50);
  md.update(move(1), move(1));
  int dealt = 523 - md.hp(1);
  CHECK(dealt > 0);
  CHECK_EQ(md.hp(0), 50 + dealt / 2);

  // Against a substitute: half the damage it takes while it stands, nothing
  // when the hit breaks it (Mega Drain on Snorlax deals at least 56: 298 vs
  // 228 quarter to 74 vs 57, 42 * 74 * 40 / 57 / 50 = 43, + 2, STAB 67).
  for (uint8_t drainer : {ABSORB, MEGA_DRAIN, LEECH_LIFE})
    for (uint64_t sub : {1, 200}) {
      Battle ds({{VENUSAUR, {drainer}}}, {{SNORLAX, {SPLASH}}}, 54);
      ds.start();
      ds.set_hp(0, 50);
      ds.set_vol(1, ds.vol(1) | (1ull << 10) | (sub << 40));
      CHECK(until(ds, move(1), move(1), [&] { return ((ds.vol(1) >> 40) & 255) != sub; }, 5));
      CHECK_EQ(ds.hp(1), 523);
      if (sub == 1)
        CHECK_EQ(ds.hp(0), 50);
      else
        CHECK_EQ(ds.hp(0), 50 + (200 - ((ds.vol(1) >> 40) & 255)) / 2);
    }

  // Dream Eater on a sleeping target drains half.
  Battle dr({{GENGAR, {SPORE, DREAM_EATER}}}, {{CHANSEY, {SPLASH}}}, 95);
  dr.start();
  dr.set_hp(0, 100);
  dr.update(move(1), move(1));
  CHECK(dr.status(1) & 7);
  dr.update(move(2), move(1));
  int eaten = 703 - dr.hp(1);
  CHECK(eaten > 0);
  CHECK_EQ(dr.hp(0), 100 + eaten / 2);
}

void recoil() {
  // Double-Edge recoil a quarter of the damage, Struggle half.
  Battle de({{TAUROS, {DOUBLE_EDGE}}}, {{CHANSEY, {SPLASH}}}, 92);
  de.start();
  big_hp(de, 1);
  CHECK(until(de, move(1), move(1), [&] { return de.hp(1) < 2000; }, 5));
  CHECK_EQ(353 - de.hp(0), (2000 - de.hp(1)) / 4);
  Battle st({{TAUROS, {TACKLE}}}, {{CHANSEY, {SPLASH}}}, 93);
  st.start();
  big_hp(st, 1);
  st.at(fx::active(0) + 25)[0] = 0;
  CHECK(st.choices(0, PKMN_CHOICE_MOVE) == std::vector<pkmn_choice>{1});
  CHECK(until(st, 1, move(1), [&] { return st.hp(1) < 2000; }, 5));
  CHECK_EQ(353 - st.hp(0), (2000 - st.hp(1)) / 2);
  CHECK_EQ(st.pp(0, 0), 0);
  // Breaking a 1 HP substitute: neither Double-Edge nor Struggle takes
  // recoil.
  for (bool struggle : {false, true}) {
    Battle sb({{TAUROS, {DOUBLE_EDGE}}}, {{CHANSEY, {SPLASH}}}, 96);
    sb.start();
    if (struggle) sb.at(fx::active(0) + 25)[0] = 0;
    sb.set_vol(1, sb.vol(1) | (1ull << 10) | (1ull << 40));
    CHECK(until(sb, struggle ? 1 : move(1), move(1), [&] { return !sb.flag(1, 10); }, 5));
    CHECK_EQ(sb.hp(1), 703);
    CHECK_EQ(sb.hp(0), 353);
  }
}

// Every drain move heals at least 1. A level 5 Venusaur (Attack 17,
// Special 19) against Arcanine (Defense and Special 258): 17 or 19 and 258
// are quartered to 4 and 64, (5 * 2 / 5 + 2) * 4 * power / 64 / 50 = 0 for
// powers 20 and 40, + 2 = 2; Absorb and Mega Drain add STAB, 3; Fire
// resists Grass and Bug: 1, too little for the random factor. A critical
// hit (level 10) gives 6 * 4 * 40 / 64 / 50 = 0 too. So every hit deals 1,
// and heals max(1, 1 / 2) = 1.
void minimum_drain() {
  const uint8_t ARCANINE = 59;
  for (uint8_t m : {uint8_t(ABSORB), uint8_t(MEGA_DRAIN), uint8_t(LEECH_LIFE)}) {
    Battle bt({{VENUSAUR, {m}, 5}}, {{ARCANINE, {SPLASH}}}, 27);
    bt.start();
    bt.set_hp(0, 10);
    CHECK(until(bt, move(1), move(1), [&] { return bt.hp(1) < bt.max_hp(1); }, 5));
    check::that(bt.max_hp(1) - bt.hp(1) == 1 && bt.hp(0) == 11,
                "drain move " + std::to_string(m) + ": dealt " + std::to_string(bt.max_hp(1) - bt.hp(1)) +
                    ", healed to " + std::to_string(bt.hp(0)));
  }
}

}  // namespace

int main() {
  for (const Case &c : CASES) run_case(c);
  drain();
  recoil();
  minimum_drain();
  return check::finish("damage");
}
