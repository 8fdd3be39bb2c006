// Thousands of random battles played to the end, checking after every update
// the invariants replays and encoders rely on: HP and PP in bounds, the
// fields the encoders read within their ranges, the legal-choice lists exactly
// as documented, illegal choices refused without a trace, determinism, and
// that every battle ends.
//
// SOAK_BATTLES=n and SOAK_SEED=s in the environment change the number of
// battles per kind and the seed, for longer runs by hand.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "random_battle.h"

using rb::get16;
using rb::get64;

namespace {

constexpr uint64_t VOL_BIDE = 1ull << 0, VOL_THRASH = 1ull << 1, VOL_CHARGE = 1ull << 4,
                   VOL_BINDING = 1ull << 5, VOL_CONFUSED = 1ull << 7, VOL_RECHARGE = 1ull << 11,
                   VOL_RAGE = 1ull << 12, VOL_SUBSTITUTE = 1ull << 10, VOL_TRANSFORMED = 1ull << 17;
constexpr uint8_t BIDE = 117;

// The documented legal-choice listing, written independently of the engine.
std::vector<uint8_t> expected_choices(const pkmn_gen1_battle &b, int p, uint8_t request) {
  const uint8_t *side = rb::side(b, p);
  std::vector<uint8_t> out;
  auto switches = [&] {
    for (int slot = 2; slot <= 6; ++slot) {
      const uint8_t idx = side[rb::ORDER + slot - 1];
      if (idx >= 1 && idx <= 6 && get16(side + (idx - 1) * 24 + 18) > 0)
        out.push_back(static_cast<uint8_t>(4 * slot + 2));
    }
  };
  if (request == PKMN_CHOICE_SWITCH) {
    switches();
    if (out.empty()) out.push_back(0);
    return out;
  }
  if (request != PKMN_CHOICE_MOVE) return {0};
  const uint8_t *active = side + rb::ACTIVE;
  const uint64_t vol = get64(active + 16);
  if (vol & (VOL_THRASH | VOL_CHARGE | VOL_RECHARGE | VOL_RAGE)) return {5};
  switches();
  const uint8_t *moves = active + 24;
  const uint8_t disabled = static_cast<uint8_t>((vol >> 56) & 7);
  if (moves[0] == 0) {
    out.push_back(1);
    return out;
  }
  if (vol & (VOL_BIDE | VOL_BINDING)) {
    const bool bide = vol & VOL_BIDE;
    const uint8_t locked = bide ? BIDE : side[182];
    for (int g = 1; g <= 4 && moves[2 * (g - 1)]; ++g) {
      if (moves[2 * (g - 1)] != locked) continue;
      if (bide && (moves[2 * (g - 1) + 1] == 0 || disabled == g))
        out.push_back(1);
      else
        out.push_back(static_cast<uint8_t>(4 * g + 1));
      return out;
    }
  }
  const size_t before = out.size();
  for (int s = 1; s <= 4 && moves[2 * (s - 1)]; ++s)
    if (moves[2 * (s - 1) + 1] > 0 && s != disabled) out.push_back(static_cast<uint8_t>(4 * s + 1));
  if (out.size() == before) out.push_back(1);
  return out;
}

bool valid_status(uint8_t st) {
  const uint8_t sleep = st & 7, flags = st & 0x78;
  if (sleep) return flags == 0;  // bit 7 marks Rest's sleep
  switch (st) {
    case 0x00:
    case 0x08:
    case 0x88:
    case 0x10:
    case 0x20:
    case 0x40:
      return true;
    default:
      return false;
  }
}

struct Soak {
  uint64_t battles = 0, updates = 0, longest = 0, capped = 0, illegal_probes = 0;
};

// Moves seen as a side's last selected or used move: the soak must reach
// every move (Metronome shows only as selected, what it calls as used).
bool used[166];

// One battle's fixed facts, taken before its first update.
struct Start {
  pkmn_gen1_battle battle;
  uint8_t size[2];
};

void check_state(const pkmn_gen1_battle &b, const Start &start, const pkmn_gen1_battle &prev,
                 pkmn_result result, const pkmn_gen1_chance_durations &dur, const std::string &where) {
  for (int p = 0; p < 2; ++p) {
    const std::string at = where + " p" + std::to_string(p + 1);
    const uint8_t *side = rb::side(b, p);
    const uint8_t n = start.size[p];
    // Order: a permutation of 1..n in the first n positions, then empty.
    bool seen[7] = {};
    for (int k = 0; k < 6; ++k) {
      const uint8_t e = side[rb::ORDER + k];
      if (k < n) {
        check::that(e >= 1 && e <= n && !seen[e], at + ": order is a permutation");
        if (e <= 6) seen[e] = true;
      } else {
        check::that(e == 0, at + ": empty order positions stay empty");
      }
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t *m = side + 24 * i, *m0 = rb::member(start.battle, p, i), *mp = rb::member(prev, p, i);
      const std::string who = at + " member " + std::to_string(i + 1);
      check::that(std::memcmp(m, m0, 10) == 0 && std::memcmp(m + 21, m0 + 21, 3) == 0,
                  who + ": stats, species, types, level unchanged");
      check::that(get16(m + 18) <= get16(m), who + ": hp <= max " + std::to_string(get16(m + 18)));
      check::that(valid_status(m[20]) || get16(m + 18) == 0, who + ": status byte " + std::to_string(m[20]));
      for (int s = 0; s < 4; ++s) {
        check::that(m[10 + 2 * s] == m0[10 + 2 * s], who + ": party moves unchanged");
        check::that(m[11 + 2 * s] <= mp[11 + 2 * s], who + ": party PP never rises or wraps");
      }
    }
    const uint8_t *a = side + rb::ACTIVE;
    const uint8_t lead = side[rb::ORDER];
    const uint8_t *m = side + 24 * (lead - 1);
    const uint64_t vol = get64(a + 16);
    check::that(a[10] >= 1 && a[10] <= 151, at + ": active species");
    check::that((a[11] & 15) <= 14 && (a[11] >> 4) <= 14, at + ": active types");
    if (!(vol & VOL_TRANSFORMED)) {
      // Types can change by Conversion; the species only by Transform.
      check::that(a[10] == m[21], at + ": active is order position 0");
    }
    check::that(get16(a) == get16(m), at + ": active max hp is the party's");
    for (int s = 1; s < 5; ++s) {
      const uint16_t v = get16(a + 2 * s);
      check::that(v >= 1 && v <= 999, at + ": active stat " + std::to_string(s) + " = " + std::to_string(v));
    }
    const uint32_t boosts = a[12] | a[13] << 8 | a[14] << 16 | static_cast<uint32_t>(a[15]) << 24;
    for (int s = 0; s < 6; ++s) {
      const int v = static_cast<int>((boosts >> (4 * s)) & 15);
      check::that(v <= 6 || v >= 10, at + ": boost " + std::to_string(s) + " nibble " + std::to_string(v));
    }
    const uint8_t disabled = static_cast<uint8_t>((vol >> 56) & 7);
    check::that(disabled <= 4 && (disabled == 0 || a[24 + 2 * (disabled - 1)] != 0),
                at + ": disabled slot " + std::to_string(disabled));
    if (vol & VOL_SUBSTITUTE) {
      const uint8_t sub = static_cast<uint8_t>(vol >> 40);
      check::that(sub > 0 && sub <= get16(a) / 4 + 1, at + ": substitute hp " + std::to_string(sub));
    }
    for (int s = 0; s < 4; ++s) {
      check::that(a[24 + 2 * s] <= 165, at + ": active move number");
      check::that(a[25 + 2 * s] <= 64, at + ": active PP never wraps " + std::to_string(a[25 + 2 * s]));
    }
    if (pkmn_result_type(result) == PKMN_RESULT_NONE &&
        (p == 0 ? pkmn_result_p1(result) : pkmn_result_p2(result)) == PKMN_CHOICE_MOVE)
      check::that(get16(m + 18) > 0, at + ": asked to move with a fainted active");
    // Sleep counters follow their Pokémon: a living party member at position
    // k is asleep from a sleep move exactly when position k's counter runs
    // (Rest's fixed two turns are no chance and have none).
    const uint32_t word = dur.bytes[4 * p] | dur.bytes[4 * p + 1] << 8 | dur.bytes[4 * p + 2] << 16 |
                          static_cast<uint32_t>(dur.bytes[4 * p + 3]) << 24;
    // The other counters run exactly while their effect does.
    struct Pair {
      const char *name;
      bool effect;
      int shift, bits;
    } pairs[] = {
        {"confusion", (vol & VOL_CONFUSED) != 0, 18, 3},
        {"disable", disabled != 0, 21, 4},
        {"binding", (vol & VOL_BINDING) != 0, 28, 3},
    };
    for (const auto &pr : pairs)
      check::that(pr.effect == (((word >> pr.shift) & ((1u << pr.bits) - 1)) != 0),
                  at + ": " + pr.name + (pr.effect ? " without its counter" : " counter without the effect"));
    for (int k = 0; k < n; ++k) {
      const uint8_t *pm = side + 24 * (side[rb::ORDER + k] - 1);
      if (get16(pm + 18) == 0) continue;
      const bool asleep = (pm[20] & 7) && !(pm[20] & 0x80), counting = (word >> (3 * k)) & 7;
      check::that(asleep == counting, at + ": sleep counter of position " + std::to_string(k) +
                                          (asleep ? " not running for a sleeper" : " running while awake"));
    }
  }
}

constexpr uint32_t STALEMATE = 1000;

// Prints the state before a failing update, to rerun it in isolation.
void reproducer(const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d, pkmn_result r, uint8_t c1,
                uint8_t c2) {
  std::fprintf(stderr, "  reproducer: result in force 0x%02X, choices %u %u\n  battle:", r, c1, c2);
  for (size_t i = 0; i < sizeof b.bytes; ++i)
    std::fprintf(stderr, "%s%02x", i % 32 ? "" : "\n    ", b.bytes[i]);
  std::fprintf(stderr, "\n  durations: ");
  for (uint8_t x : d.bytes) std::fprintf(stderr, "%02x", x);
  std::fprintf(stderr, "\n");
}

uint8_t illegal_choice(rb::Rng &rng, const std::vector<uint8_t> &legal) {
  for (;;) {
    const uint8_t c = static_cast<uint8_t>(rng.below(256));
    if (std::find(legal.begin(), legal.end(), c) == legal.end()) return c;
  }
}

// Plays one battle to its end (or the cap) and returns its choice sequence.
bool play(const pkmn_gen1_team &t1, const pkmn_gen1_team &t2, uint64_t seed, rb::Rng &rng, uint32_t cap,
          bool must_end, Soak &soak, const std::string &name) {
  Start start;
  pkmn_gen1_battle_build(&start.battle, &t1, &t2, seed);
  start.size[0] = t1.size;
  start.size[1] = t2.size;
  pkmn_gen1_battle b = start.battle, prev = b;
  pkmn_gen1_battle_options o;
  std::memset(&o, 0, sizeof o);
  const pkmn_gen1_chance_durations &dur = *pkmn_gen1_battle_options_chance_durations(&o);
  pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
  pkmn_result result = pkmn_gen1_battle_update(&b, 0, 0, &o);
  if (!check::that(result == 0x50, name + ": first update gives 0x50")) return false;
  check_state(b, start, prev, result, dur, name + " start");
  std::vector<uint8_t> played;
  std::vector<pkmn_result> results{result};
  uint32_t turn = 0, last_hp_change = 0;
  const int failures_before = check::failures;
  while (pkmn_result_type(result) == PKMN_RESULT_NONE && turn < cap) {
    const std::string where = name + " turn " + std::to_string(turn + 1);
    std::vector<uint8_t> lists[2];
    for (int p = 0; p < 2; ++p) {
      const uint8_t request = p == 0 ? pkmn_result_p1(result) : pkmn_result_p2(result);
      pkmn_choice buf[9] = {};
      const pkmn_gen1_battle before = b;
      const uint8_t k = pkmn_gen1_battle_choices(&b, static_cast<pkmn_player>(p), request, buf, 9);
      check::that(std::memcmp(&before, &b, sizeof b) == 0, where + ": listing choices changed the battle");
      if (!check::that(k >= 1 && k <= 9, where + ": choice count " + std::to_string(k))) return false;
      lists[p].assign(buf, buf + k);
      const auto want = expected_choices(b, p, request);
      if (!check::that(lists[p] == want,
                       where + " p" + std::to_string(p + 1) + ": choices differ from the documented list"))
        return false;
    }
    const uint8_t c1 = lists[0][rng.below(static_cast<uint32_t>(lists[0].size()))];
    const uint8_t c2 = lists[1][rng.below(static_cast<uint32_t>(lists[1].size()))];
    if (rng.below(8) == 0) {  // an illegal choice must change nothing
      ++soak.illegal_probes;
      pkmn_gen1_battle copy = b;
      pkmn_gen1_battle_options oc = o;
      const bool first = rng.below(2);
      const uint8_t bad = illegal_choice(rng, lists[first ? 0 : 1]);
      pkmn_gen1_battle_options_set(&oc, nullptr, nullptr, nullptr);
      const pkmn_result r = pkmn_gen1_battle_update(&copy, first ? bad : c1, first ? c2 : bad, &oc);
      check::that(r == PKMN_RESULT_ERROR && std::memcmp(&copy, &b, sizeof b) == 0,
                  where + ": illegal choice " + std::to_string(bad) + " accepted or left a trace");
    }
    prev = b;
    const pkmn_gen1_chance_durations prev_dur = dur;
    pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
    result = pkmn_gen1_battle_update(&b, c1, c2, &o);
    ++turn;
    const int failures_now = check::failures;
    if (check::that(result != PKMN_RESULT_ERROR, where + ": listed choices refused")) {
      played.push_back(c1);
      played.push_back(c2);
      results.push_back(result);
      check_state(b, start, prev, result, dur, where);
    }
    if (check::failures != failures_now && failures_now == failures_before)
      reproducer(prev, prev_dur, results[results.size() - 2], c1, c2);
    if (result == PKMN_RESULT_ERROR) return false;
    for (int p = 0; p < 2; ++p)
      for (int f = 182; f <= 183; ++f) used[rb::side(b, p)[f] <= 165 ? rb::side(b, p)[f] : 0] = true;
    for (int p = 0; p < 2; ++p)
      for (int i = 0; i < 6; ++i)
        if (get16(rb::member(b, p, i) + 18) != get16(rb::member(prev, p, i) + 18)) last_hp_change = turn;
    if (check::failures > failures_before + 10) return false;
  }
  soak.battles += 1;
  soak.updates += turn + 1;
  soak.longest = std::max<uint64_t>(soak.longest, turn);
  if (pkmn_result_type(result) == PKMN_RESULT_NONE) {
    soak.capped += 1;
    // A stalemate (say a Ghost that can only Struggle against a Ghost that
    // can only Rage) is legitimate; a battle whose HP still moves must end.
    check::that(!must_end || turn - last_hp_change >= STALEMATE,
                name + ": did not end within " + std::to_string(cap) + " turns");
  } else {
    const uint8_t t = pkmn_result_type(result);
    check::that(t >= PKMN_RESULT_WIN && t <= PKMN_RESULT_TIE && (result >> 4) == 0,
                name + ": final result " + std::to_string(result));
  }
  // Replaying the same choices from the same bytes gives the same battle.
  if (soak.battles % 8 == 0) {
    pkmn_gen1_battle r = start.battle;
    pkmn_gen1_battle_options ro;
    std::memset(&ro, 0, sizeof ro);
    pkmn_gen1_battle_options_set(&ro, nullptr, nullptr, nullptr);
    bool same = pkmn_gen1_battle_update(&r, 0, 0, &ro) == results[0];
    for (size_t i = 0; same && i < played.size() / 2; ++i) {
      pkmn_gen1_battle_options_set(&ro, nullptr, nullptr, nullptr);
      same = pkmn_gen1_battle_update(&r, played[2 * i], played[2 * i + 1], &ro) == results[i + 1];
    }
    check::that(same && std::memcmp(&r, &b, sizeof b) == 0 && std::memcmp(&ro, &o, sizeof o) == 0,
                name + ": replay differs");
  }
  return true;
}

}  // namespace

int main() {
  alarm(900);  // a hang fails the test instead of stalling the run
  uint64_t per_kind = 2500;
  if (const char *env = std::getenv("SOAK_BATTLES")) per_kind = std::strtoull(env, nullptr, 10);
  const auto t0 = std::chrono::steady_clock::now();
  Soak ou, wild;
  rb::Rng rng{20261218};
  if (const char *env = std::getenv("SOAK_SEED")) rng.s = std::strtoull(env, nullptr, 10);
  // OU teams (what the writer plays) must always finish; wild teams reach
  // every move but can legitimately stall (Ghosts left with only Struggle),
  // so they are capped.
  for (uint64_t i = 0; i < per_kind && check::failures < 40; ++i) {
    const auto t1 = rb::ou_team(rng), t2 = rb::ou_team(rng);
    play(t1, t2, rng.next(), rng, 5000, true, ou, "ou battle " + std::to_string(i));
  }
  for (uint64_t i = 0; i < per_kind && check::failures < 40; ++i) {
    const auto t1 = rb::wild_team(rng), t2 = rb::wild_team(rng);
    play(t1, t2, rng.next(), rng, 3000, false, wild, "wild battle " + std::to_string(i));
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (const auto *s : {&ou, &wild})
    std::printf("%s: %llu battles, %llu updates, longest %llu turns, %llu capped, %llu illegal probes\n",
                s == &ou ? "ou" : "wild", static_cast<unsigned long long>(s->battles),
                static_cast<unsigned long long>(s->updates), static_cast<unsigned long long>(s->longest),
                static_cast<unsigned long long>(s->capped),
                static_cast<unsigned long long>(s->illegal_probes));
  std::string missing;
  for (int m = 1; m <= 165; ++m)
    if (!used[m]) missing += " " + std::to_string(m);
  check::that(missing.empty(), "moves never used:" + missing);
  std::printf("%.1f s\n", secs);
  return check::finish("test_soak");
}
