// Party members, random OU teams and fresh battles.
#include <algorithm>
#include <set>

#include "../../engine/src/ou_pools.h"
#include "random_battle.h"

using rb::get16;

namespace {

// Checks the team builder against hand-worked numbers, the OU move pools and the engine itself.
// The tests go from one stat, to a 24-byte member record, to random teams, to a whole battle's
// bytes, and end by starting built battles in the engine. Each test makes its own seeds and data,
// so their order does not matter; they share only the pass and fail counters behind check::that.
std::string str(int v) { return std::to_string(v); }

void stat_formula() {
  // Level 100 with every DV 15 and full stat experience, against the
  // well-known maximum stats of these species (hp atk def spe spc).
  struct Case {
    uint8_t species;
    uint16_t stats[5];
  } cases[] = {
      {128, {353, 298, 288, 318, 238}},  // Tauros
      {150, {415, 318, 278, 358, 406}},  // Mewtwo
      {113, {703, 108, 108, 198, 308}},  // Chansey
      {143, {523, 318, 228, 158, 228}},  // Snorlax
      {65, {313, 198, 188, 338, 368}},   // Alakazam
  };
  // A member without moves is refused, so one move is given although only the stats are looked at.
  const uint8_t moves[4] = {1, 0, 0, 0};
  for (const auto &c : cases) {
    pkmn_gen1_member m;
    // The expected numbers rest on init's defaults of DV 15 and full stat experience, which
    // nothing here sets.
    pkmn_gen1_member_init(&m, c.species, 100, moves);
    pkmn_gen1_pokemon p;
    check::that(pkmn_gen1_member_build(&m, &p) == 0, "build species " + str(c.species));
    for (int i = 0; i < 5; ++i)
      check::that(get16(p.bytes + 2 * i) == c.stats[i],
                  "species " + str(c.species) + " stat " + str(i) + " = " + str(get16(p.bytes + 2 * i)));
    check::that(get16(p.bytes + 18) == c.stats[0], "full hp");
  }

  // The stat-experience term is ceil(sqrt(x)) / 4 with the root capped at 255.
  struct Term {
    uint16_t exp;
    uint16_t atk;  // Tauros attack at level 100, DV 15: 235 + term
  } terms[] = {{0, 235}, {1, 235}, {13, 236}, {16, 236}, {64516, 298}, {65535, 298}};
  // The rows sit where rounding shows. For 13 the root 3.6 rounds up to 4 and adds 1, where
  // rounding down would add 0. 64516 is 254 squared and adds 63; 65535 would round up to 256 and
  // add 64 without the cap.
  for (const auto &t : terms)
    check::that(pkmn_gen1_stat(100, 15, t.exp, 100, 0) == t.atk, "stat exp " + str(t.exp));
  // Truncating level scaling: Tauros at level 50, DV 0, no stat experience.
  check::that(pkmn_gen1_stat(100, 0, 0, 50, 0) == 105, "level 50 attack");
  // 75 * 2 * 50 / 100 = 75, plus level 50 and 10, makes 135. In the next check 10 * 1 / 100
  // truncates to 0, leaving 1 + 10 = 11.
  check::that(pkmn_gen1_stat(75, 0, 0, 50, 1) == 135, "level 50 hp");
  check::that(pkmn_gen1_stat(5, 0, 0, 1, 1) == 11, "level 1 hp");

  // The HP DV is built from the low bits of the others: 15,14,15,14 -> 0b1010.
  pkmn_gen1_member m;
  pkmn_gen1_member_init(&m, 128, 100, moves);
  const uint8_t dvs[4] = {15, 14, 15, 14};
  std::memcpy(m.dvs, dvs, 4);
  pkmn_gen1_pokemon p;
  pkmn_gen1_member_build(&m, &p);
  // The HP DV is 10, so HP is 170 + 63 + 110 = 343; had the DV stayed 15 it would be 353.
  check::that(get16(p.bytes) == (75 + 10) * 2 + 63 + 110, "hp dv from low bits");
  check::that(get16(p.bytes + 4) == (95 + 14) * 2 + 63 + 5, "def with dv 14");
}

void member_record() {
  pkmn_gen1_member m;
  const uint8_t moves[4] = {34, 63, 89, 0};  // Body Slam, Hyper Beam, Earthquake
  pkmn_gen1_member_init(&m, 128, 100, moves);
  pkmn_gen1_pokemon p;
  check::that(pkmn_gen1_member_build(&m, &p) == 0, "build tauros");
  // Move and PP bytes alternate. Each PP Up adds a fifth of the base: 15 + 3 * 3 = 24, 5 + 3 * 1 =
  // 8, 10 + 3 * 2 = 16. The three PP Ups are init's default.
  const uint8_t expect_moves[8] = {34, 24, 63, 8, 89, 16, 0, 0};  // 15, 5, 10 PP with 3 PP Ups
  check::that(std::memcmp(p.bytes + 10, expect_moves, 8) == 0, "moves and PP");
  check::that(p.bytes[20] == 0 && p.bytes[21] == 128 && p.bytes[22] == 0x00 && p.bytes[23] == 100,
              "status, species, types, level");
  pkmn_gen1_member_init(&m, 103, 100, moves);  // Exeggutor: Grass / Psychic
  pkmn_gen1_member_build(&m, &p);
  // The first type fills the low four bits and the second the high four. A single-type Pokemon
  // repeats its type, as Tauros does with 0x00 above.
  check::that(p.bytes[22] == (10 | 12 << 4), "two types");
  pkmn_gen1_member_init(&m, 6, 100, moves);  // Charizard: Fire / Flying
  pkmn_gen1_member_build(&m, &p);
  check::that(p.bytes[22] == (8 | 2 << 4), "fire flying");

  // Besides ordinary moves the rows cover the edges: move 0 and the out-of-range 166 give 0 PP,
  // and 9 PP Ups count as 3.
  struct PP {
    uint8_t move, ups, pp;
  } pps[] = {{1, 0, 35}, {1, 3, 56}, {63, 1, 6}, {63, 3, 8}, {33, 3, 56}, {0, 3, 0}, {166, 0, 0}, {1, 9, 56}};
  for (const auto &c : pps)
    check::that(pkmn_gen1_move_pp(c.move, c.ups) == c.pp, "pp of move " + str(c.move) + " ups " + str(c.ups));
  // 40 PP moves cap at 61, as the game's six PP bits allow.
  for (uint8_t mv = 1; mv <= 164; ++mv)
    if (pkmn_gen1_move_pp(mv, 0) == 40) check::that(pkmn_gen1_move_pp(mv, 3) == 61, "40 pp caps at 61");
}

// Each failing row breaks one rule and keeps the other fields valid, so the error code can only
// come from that rule.
void member_errors() {
  struct Case {
    const char *what;
    uint8_t species, level, moves[4], dv, ups;
    int err;
  } cases[] = {
      {"ok", 1, 1, {1, 2, 3, 4}, 15, 3, PKMN_GEN1_BUILD_OK},
      {"mew", 151, 100, {1, 0, 0, 0}, 0, 0, PKMN_GEN1_BUILD_OK},
      {"species 0", 0, 100, {1, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_SPECIES},
      {"species 152", 152, 100, {1, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_SPECIES},
      {"level 0", 1, 0, {1, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_LEVEL},
      {"level 101", 1, 101, {1, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_LEVEL},
      {"no moves", 1, 50, {0, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_MOVES},
      {"gap", 1, 50, {1, 0, 2, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_MOVES},
      {"duplicate", 1, 50, {1, 2, 1, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_MOVES},
      {"struggle", 1, 50, {165, 0, 0, 0}, 15, 3, PKMN_GEN1_BUILD_BAD_MOVES},
      {"dv 16", 1, 50, {1, 0, 0, 0}, 16, 3, PKMN_GEN1_BUILD_BAD_DVS},
      {"pp ups 4", 1, 50, {1, 0, 0, 0}, 15, 4, PKMN_GEN1_BUILD_BAD_PP_UPS},
  };
  for (const auto &c : cases) {
    pkmn_gen1_member m;
    pkmn_gen1_member_init(&m, c.species, c.level, c.moves);
    // Set after init, which would otherwise leave its own defaults. A single bad DV among the four
    // has to be enough for a refusal.
    m.dvs[2] = c.dv;
    m.pp_ups = c.ups;
    pkmn_gen1_pokemon p;
    // The filler makes a write visible: after an error the first and last bytes must still be
    // 0xAB.
    std::memset(p.bytes, 0xAB, sizeof p.bytes);
    const int err = pkmn_gen1_member_build(&m, &p);
    check::that(err == c.err, std::string(c.what) + ": got " + str(err));
    if (err) check::that(p.bytes[0] == 0xAB && p.bytes[23] == 0xAB, std::string(c.what) + ": untouched");
    check::that(std::strlen(pkmn_gen1_build_error(err)) > 0, "error text");
  }
  pkmn_gen1_pokemon p;
  check::that(pkmn_gen1_member_build(nullptr, &p) == PKMN_GEN1_BUILD_NULL, "null member");
}

void random_teams() {
  std::set<std::string> seen;
  uint64_t seed = 12345;
  const uint64_t first = seed;
  for (int t = 0; t < 2000; ++t) {
    pkmn_gen1_team team;
    const uint64_t before = seed;
    // On failure the team's contents cannot be relied on, so the test stops before reading them.
    if (!check::that(pkmn_gen1_team_random_ou(&seed, &team) == 0, "random team")) return;
    check::that(seed != before, "seed advances");
    check::that(team.size == 6, "six members");
    std::set<int> species;
    for (int i = 0; i < 6; ++i) {
      const uint8_t *p = team.members[i].bytes;
      const uint8_t s = p[21];
      species.insert(s);
      check::that(s >= 1 && s <= 149, "species in the OU pools");
      // A species' pool runs from its own offset up to the next species' offset. With fewer than
      // four moves in it, all are used and the remaining slots stay zero: a pool of 2 fills slots
      // 0 and 1.
      const uint8_t *pool = gen1::pools::MOVES + gen1::pools::OFFSETS[s];
      const size_t n = gen1::pools::OFFSETS[s + 1] - gen1::pools::OFFSETS[s];
      const size_t want = n < 4 ? n : 4;
      std::set<int> moves;
      for (size_t k = 0; k < 4; ++k) {
        const uint8_t mv = p[10 + 2 * k];
        if (k >= want) {
          check::that(mv == 0 && p[11 + 2 * k] == 0, "empty slots after a short pool");
          continue;
        }
        // The set drops repeats, so its size falls below want if a move was drawn twice.
        moves.insert(mv);
        check::that(std::find(pool, pool + n, mv) != pool + n, "move from the species' pool");
        check::that(p[11 + 2 * k] == pkmn_gen1_move_pp(mv, 3), "full PP");
      }
      check::that(moves.size() == want, "distinct moves");
      check::that(p[23] == 100 && get16(p + 18) == get16(p), "level 100 at full hp");
      // Whole records are compared, moves and PP included, so one species with different moves
      // counts more than once. The loop draws 12000 members, of which over 3000 must differ.
      seen.insert(std::string(reinterpret_cast<const char *>(p), 24));
    }
    check::that(species.size() == 6, "distinct species");
  }
  check::that(seen.size() > 3000, "teams vary");
  // The same seed gives the same team.
  pkmn_gen1_team a, b;
  // Two copies of the starting seed, since each call advances the one it is given; both must also
  // end at the same value.
  uint64_t s1 = first, s2 = first;
  pkmn_gen1_team_random_ou(&s1, &a);
  pkmn_gen1_team_random_ou(&s2, &b);
  check::that(std::memcmp(&a, &b, sizeof a) == 0 && s1 == s2, "deterministic");
  // Species with a one- or two-move pool (Caterpie 10: String Shot, Tackle).
  bool short_pool = false;
  // Carries on from the advanced seed and stops at the first team with species 10 or 132.
  for (int t = 0; t < 5000 && !short_pool; ++t) {
    pkmn_gen1_team_random_ou(&seed, &a);
    for (int i = 0; i < 6; ++i) short_pool |= a.members[i].bytes[21] == 10 || a.members[i].bytes[21] == 132;
  }
  check::that(short_pool, "short pools drawn");
  check::that(pkmn_gen1_team_random_ou(nullptr, &a) == PKMN_GEN1_BUILD_NULL, "null seed");
}

void battle_layout() {
  rb::Rng rng{7};
  pkmn_gen1_team p1 = rb::ou_team(rng), p2 = rb::wild_team(rng);
  // Whatever size was drawn, three slots must now come out empty with order 1, 2, 3, 0, 0, 0.
  // Members left over from a larger draw must not be copied.
  p2.size = 3;
  pkmn_gen1_battle b;
  // Starting from non-zero bytes proves that the build clears the fields expected to be zero,
  // rather than relying on the caller.
  std::memset(b.bytes, 0xEE, sizeof b.bytes);
  check::that(pkmn_gen1_battle_build(&b, &p1, &p2, 0x0123456789ABCDEFULL) == 0, "build battle");
  const pkmn_gen1_team *teams[2] = {&p1, &p2};
  for (int s = 0; s < 2; ++s) {
    const uint8_t *side = rb::side(b, s);
    for (int i = 0; i < 6; ++i) {
      if (i < teams[s]->size)
        check::that(std::memcmp(side + 24 * i, teams[s]->members[i].bytes, 24) == 0, "party copied");
      else
        check::that(std::all_of(side + 24 * i, side + 24 * i + 24, [](uint8_t x) { return x == 0; }),
                    "empty party slot");
      check::that(side[rb::ORDER + i] == (i < teams[s]->size ? i + 1 : 0), "order 1..n");
    }
    check::that(std::all_of(side + rb::ACTIVE, side + rb::ACTIVE + 32, [](uint8_t x) { return x == 0; }),
                "empty active record");
    check::that(side[182] == 0 && side[183] == 0, "no last moves");
  }
  check::that(std::all_of(b.bytes + 368, b.bytes + 376, [](uint8_t x) { return x == 0; }),
              "turn and engine state zero");
  check::that(rb::get64(b.bytes + 376) == 0x0123456789ABCDEFULL, "rng is the seed");

  pkmn_gen1_team bad = p1;
  // The sizes just outside the valid range of 1 to 6.
  for (uint8_t size : {0, 7}) {
    bad.size = size;
    check::that(pkmn_gen1_battle_build(&b, &bad, &p2, 1) == PKMN_GEN1_BUILD_BAD_TEAM, "bad team size");
  }
  check::that(pkmn_gen1_battle_build(&b, nullptr, &p2, 1) == PKMN_GEN1_BUILD_NULL, "null team");
}

// The built battle starts: two passes send out the leads and ask both to move.
void battle_starts() {
  rb::Rng rng{99};
  for (int i = 0; i < 200; ++i) {
    // Odd rounds pit two OU teams against each other; even rounds give the first side a wild team,
    // so odd levels, short parties and any move are started too.
    pkmn_gen1_team p1 = i % 2 ? rb::ou_team(rng) : rb::wild_team(rng);
    pkmn_gen1_team p2 = rb::ou_team(rng);
    pkmn_gen1_battle b;
    pkmn_gen1_battle_build(&b, &p1, &p2, rng.next());
    pkmn_gen1_battle_options o;
    std::memset(&o, 0, sizeof o);
    pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
    const pkmn_result r = pkmn_gen1_battle_update(&b, 0, 0, &o);
    check::that(r == 0x50, "first update gives 0x50, got " + str(r));
    for (int s = 0; s < 2; ++s) {
      const uint8_t *side = rb::side(b, s);
      // Offset 10 of the active record is the species, compared with byte 21 of the first party
      // record.
      check::that(side[rb::ACTIVE + 10] == side[21], "lead is order position 0");
      // The ten bytes are the five 16-bit stats, which open both records. They match because no
      // turn has been played yet.
      check::that(std::memcmp(side + rb::ACTIVE, side, 10) == 0, "lead's stats in the active record");
    }
  }
}

}  // namespace

// A failed check is only counted, so the later tests still run; finish() turns any failure into
// exit code 1.
int main() {
  stat_formula();
  member_record();
  member_errors();
  random_teams();
  battle_layout();
  battle_starts();
  return check::finish("test_builder");
}
