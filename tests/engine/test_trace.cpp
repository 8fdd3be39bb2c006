// The traced update: each event kind against a battle built to show it, and
// on random battles the same bytes, durations and results as the update of
// pkmn.h, with every event inside the documented bound.
#include <vector>

#include "battle_fixture.h"
#include "pkmn_gen1_trace.h"
#include "random_battle.h"

using namespace fx::id;
using fx::Battle;
using fx::move;
using fx::swap;

namespace {

using Events = std::vector<pkmn_gen1_event>;

Events traced(Battle &bt, pkmn_choice c1, pkmn_choice c2) {
  pkmn_gen1_battle_options_set(&bt.o, nullptr, nullptr, nullptr);
  pkmn_gen1_event ev[PKMN_GEN1_TRACE_MAX_EVENTS];
  size_t n = 99;
  bt.last = pkmn_gen1_battle_update_traced(&bt.b, c1, c2, &bt.o, ev, PKMN_GEN1_TRACE_MAX_EVENTS, &n);
  CHECK(n <= PKMN_GEN1_TRACE_MAX_EVENTS);
  for (size_t i = 0; i < n; i++) CHECK_EQ(ev[i].reserved, 0);
  return Events(ev, ev + n);
}

int find(const Events &ev, int kind, int player = -1) {
  for (size_t i = 0; i < ev.size(); i++)
    if (ev[i].kind == kind && (player < 0 || ev[i].player == player)) return int(i);
  return -1;
}

bool has(const Events &ev, int kind, int player, int move, int value) {
  for (const auto &e : ev)
    if (e.kind == kind && e.player == player && e.move == move && e.value == value) return true;
  return false;
}

// Leads, a switch before the opponent's move, then the faster Pokemon first.
void switches_and_order() {
  Battle bt({{TAUROS, {BODY_SLAM}}, {SNORLAX, {BODY_SLAM}}}, {{CHANSEY, {SPLASH}}}, 5);
  Events ev = traced(bt, 0, 0);
  CHECK(ev.size() == 2 && has(ev, PKMN_GEN1_EVENT_SWITCH, 0, 0, 1) &&
        has(ev, PKMN_GEN1_EVENT_SWITCH, 1, 0, 1));
  ev = traced(bt, move(1), move(1));
  CHECK(find(ev, PKMN_GEN1_EVENT_MOVE, 0) == 0);  // Tauros, Speed 318, before Chansey's 198
  CHECK(has(ev, PKMN_GEN1_EVENT_MOVE, 0, BODY_SLAM, 0) && has(ev, PKMN_GEN1_EVENT_MOVE, 1, SPLASH, 0));
  CHECK(find(ev, PKMN_GEN1_EVENT_MOVE, 1) > find(ev, PKMN_GEN1_EVENT_MOVE, 0));
  CHECK(has(ev, PKMN_GEN1_EVENT_FAIL, 1, SPLASH, 0));
  ev = traced(bt, swap(2), move(1));
  CHECK(ev.size() >= 2 && ev[0].kind == PKMN_GEN1_EVENT_SWITCH && ev[0].player == 0 && ev[0].value == 2);
  CHECK(ev[1].kind == PKMN_GEN1_EVENT_MOVE && ev[1].player == 1);
  // A short buffer: the count says what was dropped, nothing is written past it.
  Battle small({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {SPLASH}}}, 5);
  small.start();
  pkmn_gen1_event two[2] = {};
  two[1].kind = 0xEE;
  size_t got = 0;
  pkmn_gen1_battle_options_set(&small.o, nullptr, nullptr, nullptr);
  CHECK(pkmn_gen1_battle_update_traced(&small.b, move(1), move(1), &small.o, two, 1, &got) !=
        PKMN_RESULT_ERROR);
  CHECK(got >= 2 && two[0].kind == PKMN_GEN1_EVENT_MOVE && two[1].kind == 0xEE);
  // A refused choice: nothing happened.
  size_t n = 7;
  pkmn_gen1_event one[1];
  CHECK_EQ(pkmn_gen1_battle_update_traced(&bt.b, swap(6), move(1), &bt.o, one, 1, &n), PKMN_RESULT_ERROR);
  CHECK_EQ(n, 0u);
}

// Over many seeds: a miss is exactly a Body Slam that did nothing, and every
// critical hit deals more than any ordinary one (twice the level).
void crits_and_misses() {
  int misses = 0, crits = 0;
  int max_plain = 0, min_crit = 1 << 30;
  for (uint64_t s = 0; s < 1500; s++) {
    Battle bt({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {SPLASH}}}, 1 + 7919 * s);
    bt.start();
    uint16_t before = bt.hp(1);
    Events ev = traced(bt, move(1), move(1));
    int dealt = before - bt.hp(1);
    bool miss = find(ev, PKMN_GEN1_EVENT_MISS) >= 0, crit = find(ev, PKMN_GEN1_EVENT_CRIT) >= 0;
    CHECK_EQ(miss, dealt == 0);
    CHECK(!(miss && crit));
    if (miss) CHECK(has(ev, PKMN_GEN1_EVENT_MISS, 0, BODY_SLAM, 0));
    if (crit) CHECK(has(ev, PKMN_GEN1_EVENT_CRIT, 0, BODY_SLAM, 0));
    misses += miss;
    crits += crit;
    if (crit) min_crit = dealt < min_crit ? dealt : min_crit;
    if (!miss && !crit) max_plain = dealt > max_plain ? dealt : max_plain;
  }
  CHECK(misses > 0 && crits > 100);  // 1/256 of 1500; 55/256 of them
  CHECK(min_crit > max_plain);
  // Underground: out of reach, a miss; the charging turn says so.
  Battle dig({{TAUROS, {DIG}}}, {{CHANSEY, {BODY_SLAM}}}, 3);
  dig.start();
  Events ev = traced(dig, move(1), move(1));
  CHECK(has(ev, PKMN_GEN1_EVENT_MOVE, 0, DIG, 1) && has(ev, PKMN_GEN1_EVENT_MISS, 1, BODY_SLAM, 0));
  ev = traced(dig, move(1), move(1));
  CHECK(has(ev, PKMN_GEN1_EVENT_MOVE, 0, DIG, 0));
}

// One battle per reason a Pokemon loses its action, set up in its bytes.
void cant_move() {
  // Disabled: a Thrash lock continuing onto the move Disable holds.
  const uint64_t locked_disabled = 1ull << 1 | 2ull << 21 | 3ull << 48 | 1ull << 56;
  struct Case {
    const char *name;
    uint8_t status;
    uint64_t vol;
    int reason;
  } cases[] = {
      {"asleep", 3, 0, PKMN_GEN1_CANT_SLEEP},
      {"frozen", 0x20, 0, PKMN_GEN1_CANT_FROZEN},
      {"flinched", 0, 1ull << 2, PKMN_GEN1_CANT_FLINCH},
      {"recharging", 0, 1ull << 11, PKMN_GEN1_CANT_RECHARGE},
      {"disabled", 0, locked_disabled, PKMN_GEN1_CANT_DISABLED},
  };
  for (const Case &c : cases) {
    Battle bt({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {THRASH}}}, 11);
    bt.start();
    bt.status(1) = c.status;
    bt.set_vol(1, bt.vol(1) | c.vol);
    if (c.vol == locked_disabled) *bt.at(fx::side(1) + 183) = THRASH;
    Events ev = traced(bt, move(1), move(1));
    int i = find(ev, PKMN_GEN1_EVENT_CANT_MOVE, 1);
    check::that(i >= 0 && ev[i].value == c.reason, std::string(c.name) + ": the reason");
    check::that(find(ev, PKMN_GEN1_EVENT_MOVE, 1) < 0, std::string(c.name) + ": no move");
    if (i >= 0) CHECK_EQ(ev[i].move, c.reason == PKMN_GEN1_CANT_DISABLED ? THRASH : 0);
  }
  // Haze cures the slower Pokemon's sleep before it moves: that action is lost.
  Battle haze({{TAUROS, {HAZE}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 4);
  haze.start();
  haze.status(1) = 3;
  CHECK(has(traced(haze, move(1), move(1)), PKMN_GEN1_EVENT_CANT_MOVE, 1, 0, PKMN_GEN1_CANT_HAZE));
  // Bound: Wrap holds the slower target.
  Battle wrap({{TAUROS, {WRAP}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 2);
  wrap.start();
  bool held = false;
  for (int t = 0; t < 8 && !held; t++) {
    Events ev = traced(wrap, move(1), move(1));
    int i = find(ev, PKMN_GEN1_EVENT_CANT_MOVE, 1);
    held = i >= 0 && ev[i].value == PKMN_GEN1_CANT_BOUND;
  }
  CHECK(held);
  // Full paralysis and the confusion self-hit, over seeds until each shows;
  // the self-hit's value is the HP it cost.
  bool paralysed = false, hurt = false;
  for (uint64_t s = 0; s < 200 && !(paralysed && hurt); s++) {
    Battle bt({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {SEISMIC_TOSS}}}, 17 + 104729 * s);
    bt.start();
    bt.status(1) = 0x40;
    Events ev = traced(bt, move(1), move(1));
    int i = find(ev, PKMN_GEN1_EVENT_CANT_MOVE, 1);
    if (i >= 0) {
      CHECK_EQ(ev[i].value, PKMN_GEN1_CANT_PARALYSIS);
      CHECK_EQ(bt.hp(0), bt.max_hp(0));
      paralysed = true;
    }
    Battle cf({{TAUROS, {BODY_SLAM}}}, {{CHANSEY, {SPLASH}}}, 17 + 104729 * s);
    cf.start();
    cf.set_vol(0, cf.vol(0) | 1ull << 7 | 5ull << 18);
    uint16_t before = cf.hp(0);
    ev = traced(cf, move(1), move(1));
    i = find(ev, PKMN_GEN1_EVENT_CONFUSION, 0);
    if (i >= 0) {
      CHECK_EQ(ev[i].value, before - cf.hp(0));
      CHECK(find(ev, PKMN_GEN1_EVENT_MOVE, 0) < 0);
      hurt = true;
    }
  }
  CHECK(paralysed && hurt);
}

// Hits of a 2-5 move; moves that fail, on an immune type or not.
void hits_and_failures() {
  for (uint64_t s = 0; s < 20; s++) {
    Battle bt({{TAUROS, {FURY_ATTACK}}}, {{CHANSEY, {SPLASH}}}, 31 + 7 * s);
    bt.start();
    uint16_t before = bt.hp(1);
    Events ev = traced(bt, move(1), move(1));
    int i = find(ev, PKMN_GEN1_EVENT_HITS, 0);
    if (find(ev, PKMN_GEN1_EVENT_MISS) >= 0) continue;
    CHECK(i >= 0 && ev[i].move == FURY_ATTACK && ev[i].value >= 2 && ev[i].value <= 5);
    if (i >= 0) CHECK_EQ((before - bt.hp(1)) % ev[i].value, 0);
  }
  Battle ghost({{TAUROS, {BODY_SLAM}}}, {{GENGAR, {SPLASH}}}, 1);
  ghost.start();
  CHECK(has(traced(ghost, move(1), move(1)), PKMN_GEN1_EVENT_FAIL, 0, BODY_SLAM, 1));
  Battle twave({{STARMIE, {THUNDER_WAVE}}}, {{CHANSEY, {RECOVER}}}, 1);
  twave.start();
  twave.status(1) = 0x40;
  Events ev = traced(twave, move(1), move(1));
  CHECK(has(ev, PKMN_GEN1_EVENT_FAIL, 0, THUNDER_WAVE, 0) || find(ev, PKMN_GEN1_EVENT_MISS, 0) >= 0);
  CHECK(has(ev, PKMN_GEN1_EVENT_FAIL, 1, RECOVER, 0) || find(ev, PKMN_GEN1_EVENT_CANT_MOVE, 1) >= 0);
}

// Random battles: the traced update changes nothing the update would not,
// and every player's action gives its events in one run.
void same_as_untraced() {
  rb::Rng rng{2026};
  size_t most = 0;
  for (int g = 0; g < 150; g++) {
    pkmn_gen1_team t1 = g % 2 ? rb::wild_team(rng) : rb::ou_team(rng),
                   t2 = g % 2 ? rb::wild_team(rng) : rb::ou_team(rng);
    pkmn_gen1_battle a;
    pkmn_gen1_battle_build(&a, &t1, &t2, rng.next());
    pkmn_gen1_battle b = a;
    pkmn_gen1_battle_options oa{}, ob{};
    pkmn_result r = 0;
    for (int turn = 0; turn < 400 && pkmn_result_type(r) == 0; turn++) {
      pkmn_choice c[2] = {0, 0}, list[9];
      for (int p = 0; p < 2; p++) {
        pkmn_choice_kind req = p ? pkmn_result_p2(r) : pkmn_result_p1(r);
        uint8_t k = pkmn_gen1_battle_choices(&a, pkmn_player(p), req, list, 9);
        c[p] = list[rng.below(k)];
      }
      pkmn_gen1_event ev[PKMN_GEN1_TRACE_MAX_EVENTS];
      size_t n = 0;
      r = pkmn_gen1_battle_update(&a, c[0], c[1], &oa);
      pkmn_result rt =
          pkmn_gen1_battle_update_traced(&b, c[0], c[1], &ob, ev, PKMN_GEN1_TRACE_MAX_EVENTS, &n);
      CHECK_EQ(r, rt);
      CHECK(std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0);
      CHECK(std::memcmp(oa.bytes, ob.bytes, 8) == 0);
      CHECK(n <= PKMN_GEN1_TRACE_MAX_EVENTS);
      most = n > most ? n : most;
      int changes = 0;
      for (size_t i = 1; i < n; i++) {
        CHECK(ev[i].kind >= PKMN_GEN1_EVENT_SWITCH && ev[i].kind <= PKMN_GEN1_EVENT_CONFUSION);
        changes += ev[i].player != ev[i - 1].player;
      }
      CHECK(changes <= 1);
      if (r == PKMN_RESULT_ERROR) break;
    }
  }
  std::fprintf(stderr, "most events in one update: %zu\n", most);
}

}  // namespace

int main() {
  switches_and_order();
  crits_and_misses();
  cant_move();
  hits_and_failures();
  same_as_untraced();
  return check::finish("trace");
}
