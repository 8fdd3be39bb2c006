// Random durations, hit counts and chances over many seeds, against the
// game's probabilities (within four standard deviations).
#include <cmath>

#include "battle_fixture.h"

using fx::Battle;
using fx::move;
using namespace fx::id;

namespace {

bool near(int count, int n, double p) {
  double sd = std::sqrt(n * p * (1 - p));
  bool ok = std::fabs(count - n * p) <= 4 * sd + 1;
  if (!ok) std::fprintf(stderr, "  count %d of %d, expected %.1f\n", count, n, n * p);
  return ok;
}

uint64_t seed(int s) { return 0xD1B54A32D192ED03ull * uint64_t(s + 1) + 17; }

// Chansey (faster, Splash) takes Snorlax's move; returns the battle after turn 1.
Battle after(uint8_t snorlax_move, int s, uint8_t chansey_move = SPLASH) {
  Battle bt({{CHANSEY, {chansey_move}}}, {{SNORLAX, {snorlax_move}}}, seed(s));
  bt.start();
  bt.update(move(1), move(1));
  return bt;
}

void speed_ties() {
  const int N = 4000;
  int p1_first = 0;
  for (int s = 0; s < N; s++) {
    Battle bt({{TAUROS, {SEISMIC_TOSS}}}, {{TAUROS, {SEISMIC_TOSS}}}, seed(s));
    bt.start();
    bt.set_hp(0, 100);
    bt.set_hp(1, 100);
    bt.update(move(1), move(1));
    p1_first += bt.hp(1) == 0 && bt.hp(0) == 100;
  }
  // The first mover wins unless its 255/256 toss misses.
  CHECK(near(p1_first, N, 0.5 * 255 / 256));
}

void sleep_lengths() {
  const int N = 7000;
  int count[8] = {0};
  for (int s = 0; s < N; s++) {
    Battle bt = after(SPORE, s);
    count[bt.status(0) & 7]++;
    if (bt.status(0) & 7) CHECK_EQ(bt.duration(0) & 7, 1);
  }
  for (int n = 1; n <= 7; n++) CHECK(near(count[n], N, 255.0 / 256 / 7));
}

void confusion_lengths() {
  const int N = 4000;
  int count[8] = {0};
  for (int s = 0; s < N; s++) {
    Battle bt = after(CONFUSE_RAY, s);
    if (!bt.flag(0, 7)) continue;
    count[(bt.vol(0) >> 18) & 7]++;
    CHECK_EQ((bt.duration(0) >> 18) & 7, 1);
  }
  int hits = 0;
  for (int n = 0; n < 8; n++) hits += count[n];
  for (int n = 2; n <= 5; n++) CHECK(near(count[n], hits, 0.25));
}

// Binding lasts 2-5 turns: attacks left after the first is 1-4 at 3/8, 3/8,
// 1/8, 1/8. Multi-hit moves hit 2-5 times with the same weights.
void two_to_five() {
  const int N = 4000;
  int bind[8] = {0}, hits[8] = {0}, bound = 0, multi = 0;
  for (int s = 0; s < N; s++) {
    Battle bt = after(WRAP, s);
    if (bt.flag(1, 5)) {
      bound++;
      bind[(bt.vol(1) >> 21) & 7]++;
      CHECK_EQ((bt.duration(1) >> 28) & 7, 1);
    }
    Battle fa({{TAUROS, {FURY_ATTACK}}}, {{CHANSEY, {SPLASH}}}, seed(s));
    fa.start();
    fx::st16(fa.mon(1), 2000);
    fa.set_hp(1, 2000);
    fa.update(move(1), move(1));
    int lost = 2000 - fa.hp(1), per = fx::ld16(fa.at(370));
    if (!lost) continue;
    CHECK(per > 0 && lost % per == 0);
    if (per && lost / per <= 7) hits[lost / per]++;
    multi++;
  }
  const double w[4] = {3 / 8.0, 3 / 8.0, 1 / 8.0, 1 / 8.0};
  for (int k = 0; k < 4; k++) {
    CHECK(near(bind[k + 1], bound, w[k]));
    CHECK(near(hits[k + 2], multi, w[k]));
  }
}

void thrash_and_disable() {
  const int N = 4000;
  int thrash[8] = {0}, disable[16] = {0}, thrashing = 0, disabled = 0;
  for (int s = 0; s < N; s++) {
    Battle bt = after(THRASH, s);
    if (bt.flag(1, 1)) {
      thrashing++;
      thrash[(bt.vol(1) >> 21) & 7]++;
    }
    // Chansey holds Seismic Toss and Splash so that Disable has PP to pick.
    Battle d({{CHANSEY, {SPLASH, SEISMIC_TOSS}}}, {{SNORLAX, {DISABLE}}}, seed(s));
    d.start();
    d.update(move(1), move(1));
    if ((d.vol(0) >> 56) & 7) {
      disabled++;
      disable[(d.vol(0) >> 48) & 15]++;
    }
  }
  CHECK(near(thrash[2], thrashing, 0.5));  // three turns in all
  CHECK(near(thrash[3], thrashing, 0.5));  // four
  for (int n = 1; n <= 8; n++) CHECK(near(disable[n], disabled, 1 / 8.0));
  CHECK(near(disabled, N, 140 / 256.0));  // 55% accuracy: 55 * 255 / 100 = 140 of 256
}

void chances() {
  const int N = 6000;
  int burned = 0, hit = 0, stopped = 0, waves[256] = {0};
  for (int s = 0; s < N; s++) {
    // Fire Punch: 10% is 26/256 of hits.
    Battle bt({{TAUROS, {FIRE_PUNCH}}}, {{CHANSEY, {SPLASH}}}, seed(s));
    bt.start();
    bt.update(move(1), move(1));
    if (bt.hp(1) < bt.max_hp(1)) {
      hit++;
      burned += (bt.status(1) & 0x10) != 0;
    }
    // Full paralysis 63/256 (plus the 1/256 miss of a 100% move).
    Battle par({{CHANSEY, {SEISMIC_TOSS}}}, {{SNORLAX, {SPLASH}}}, seed(s));
    par.start();
    par.status(0) = 0x40;
    par.update(move(1), move(1));
    stopped += par.hp(1) == par.max_hp(1);
    // Psywave at level 100: 1 to 149.
    Battle pw({{TAUROS, {PSYWAVE}}}, {{CHANSEY, {SPLASH}}}, seed(s));
    pw.start();
    pw.update(move(1), move(1));
    int d = pw.max_hp(1) - pw.hp(1);
    CHECK(d <= 149);
    waves[d]++;
  }
  CHECK(near(burned, hit, 26 / 256.0));
  CHECK(near(stopped, N, 63 / 256.0 + (193 / 256.0) / 256));
  CHECK(waves[1] > 0 && waves[149] > 0);
  // Psywave's 80% accuracy: 204/256 hit.
  CHECK(near(N - waves[0], N, 204 / 256.0));
}

}  // namespace

int main() {
  speed_ties();
  sleep_lengths();
  confusion_lengths();
  two_to_five();
  thrash_and_disable();
  chances();
  return check::finish("distributions");
}
