// Pokémon and Active encoders and the policy index of a choice, on
// hand-built party, active and side records. Every case starts from a
// vector filled with a sentinel, so a case checks both the values written
// and that nothing outside the named positions is touched.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "check.h"
#include "encode/battle_features.h"
#include "encode/labels.h"

namespace E = Encode::Battle;
using Bytes24 = std::array<std::uint8_t, 24>;
using Bytes32 = std::array<std::uint8_t, 32>;
using Expected = std::map<std::size_t, float>;

// Also serves as a marker in ActiveCase::changed, where it means "expect this position untouched".
// It must differ from every value a case expects to be written, so that an unwritten position is
// not mistaken for one written as 0.
constexpr float sentinel = -7.0f;

// Low byte first, so 300 (0x012C) is stored as 2C 01.
static void put16(std::uint8_t *p, unsigned v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}
static void put64(std::uint8_t *p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// hp 300 (max), atk 200, def 150, spe 250, spc 100; Normal; no moves.
static Bytes24 party() {
  // Bytes left at zero matter too: types byte 22 holds 0 in both nibbles, which the cases expect
  // as a single 1 at position 183, and moves and status are empty. Bytes 18-19 hold 150 while
  // party_stats expects 300/703, so the HP feature has to come from bytes 0-1.
  Bytes24 b{};
  const unsigned stats[5] = {300, 200, 150, 250, 100};
  for (int i = 0; i < 5; ++i) put16(b.data() + 2 * i, stats[i]);
  put16(b.data() + 18, 150);
  b[21] = 143;
  b[23] = 100;
  return b;
}

// Attack and speed differ from party(), and the zeroed bytes 12-31 mean neutral boosts, no
// volatiles and no moves. Cases overwrite those ranges: boosts at 12, volatiles at 16, move and PP
// pairs from 24.
static Bytes32 active() {
  Bytes32 b{};
  const unsigned stats[5] = {300, 400, 150, 999, 100};
  for (int i = 0; i < 5; ++i) put16(b.data() + 2 * i, stats[i]);
  b[10] = 143;
  return b;
}

static std::string where(const std::string &name, std::size_t i) {
  return name + " position " + std::to_string(i);
}

// A position absent from the map must still hold the sentinel. Keys have to be below N, because
// the walk covers only the array and would not reach a larger one.
template <std::size_t N>
static void compare(const std::string &name, const std::array<float, N> &out, Expected expected) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto it = expected.find(i);
    const float want = it == expected.end() ? sentinel : it->second;
    // Equality is exact, so an expected value has to round to the same float as the encoder's
    // result; that is why cases spell out products such as 0.66f * 0.25f.
    check::that(out[i] == want,
                where(name, i) + ": got " + std::to_string(out[i]) + ", want " + std::to_string(want));
  }
}

static Expected party_stats() {
  return {{0, 300 / 703.0f}, {1, 200 / 999.0f}, {2, 150 / 999.0f}, {3, 250 / 999.0f}, {4, 100 / 999.0f}};
}

// The edit is a plain function pointer, so only lambdas without captures fit. The observed sleep
// turns are separate because they are an argument of the encoder and not part of the 24 bytes.
struct PokemonCase {
  std::string name;
  void (*edit)(Bytes24 &);
  std::uint8_t sleep;
  Expected written;  // besides the stats
};

static void pokemon_cases() {
  // Expected positions follow from offsets: type t is at 183 + t (Ice, 13, at 196), observed sleep
  // of n turns at 172 + n, and a Rest counter r at 183 - r, so 0x83 gives 180. That case also
  // passes 5 sleep turns, which must not set 177.
  const std::vector<PokemonCase> cases = {
      {"single type", [](Bytes24 &) {}, 0, {{183, 1}}},
      {"dual type Water/Ice", [](Bytes24 &b) { b[22] = 9 | (13 << 4); }, 0, {{192, 1}, {196, 1}}},
      {"type nibble 15 names no type", [](Bytes24 &b) { b[22] = 0xF0 | 14; }, 0, {{197, 1}}},
      {"moves with and without PP; Struggle and empty slots write nothing",
       [](Bytes24 &b) {
         // A move's position is 4 plus its number: Pound lands on 5, Surf on 61. Without PP it is
         // written as 0, which differs from being left alone.
         b[10] = 1, b[11] = 35;    // Pound
         b[12] = 57, b[13] = 0;    // Surf, no PP left
         // By the same sum Struggle would land on 169, the position of poison, so it must write
         // nothing.
         b[14] = 165, b[15] = 10;  // Struggle
         b[16] = 0, b[17] = 5;
       },
       0,
       {{183, 1}, {5, 1}, {61, 0}}},
      {"Substitute at the last move position",
       [](Bytes24 &b) { b[10] = 164, b[11] = 1; },
       0,
       {{183, 1}, {168, 1}}},
      {"poisoned", [](Bytes24 &b) { b[20] = 0x08; }, 0, {{183, 1}, {169, 1}}},
      {"burned", [](Bytes24 &b) { b[20] = 0x10; }, 0, {{183, 1}, {170, 1}}},
      {"frozen", [](Bytes24 &b) { b[20] = 0x20; }, 0, {{183, 1}, {171, 1}}},
      {"paralysed", [](Bytes24 &b) { b[20] = 0x40; }, 0, {{183, 1}, {172, 1}}},
      {"bad poison 0x88 reads as PSN", [](Bytes24 &b) { b[20] = 0x88; }, 0, {{183, 1}, {169, 1}}},
      {"Rest 0x83 is RST1", [](Bytes24 &b) { b[20] = 0x83; }, 5, {{183, 1}, {180, 1}}},
      {"Rest 0x82 is RST2", [](Bytes24 &b) { b[20] = 0x82; }, 0, {{183, 1}, {181, 1}}},
      {"Rest 0x81 is RST3", [](Bytes24 &b) { b[20] = 0x81; }, 0, {{183, 1}, {182, 1}}},
      {"sleep by observed turns, not the status counter",
       [](Bytes24 &b) { b[20] = 0x06; },
       3,
       {{183, 1}, {175, 1}}},
      {"sleep for 1 turn", [](Bytes24 &b) { b[20] = 0x01; }, 1, {{183, 1}, {173, 1}}},
      {"sleep for 7 turns", [](Bytes24 &b) { b[20] = 0x02; }, 7, {{183, 1}, {179, 1}}},
      {"sleep with no observed turn has no position", [](Bytes24 &b) { b[20] = 0x03; }, 0, {{183, 1}}},
      {"extra flag alone is no status", [](Bytes24 &b) { b[20] = 0x80; }, 0, {{183, 1}}},
      {"Rest counter beyond 3 has no position", [](Bytes24 &b) { b[20] = 0x87; }, 0, {{183, 1}}},
  };
  for (const auto &c : cases) {
    Bytes24 b = party();
    c.edit(b);
    std::array<float, E::pokemon_in_dim> out;
    out.fill(sentinel);
    E::Pokemon::write(PKMN::Pokemon{b.data()}, c.sleep, out.data());
    Expected want = party_stats();
    // insert keeps keys that already exist, so a case can add positions but cannot replace one of
    // the five stats.
    want.insert(c.written.begin(), c.written.end());
    compare("pokemon: " + c.name, out, want);
  }
}

// Everything the Active encoder always writes for the base record.
static Expected active_base() {
  // Unlike the party encoder, this one writes zeros for absent flags and counters, so positions 26
  // to 44 are expected as 0 and not as the sentinel. Positions for other types, moves and
  // durations stay out of the map.
  Expected e = {{0, 300 / 703.0f}, {1, 400 / 999.0f}, {2, 150 / 999.0f},
                {3, 1.0f},         {4, 100 / 999.0f}, {5, 1},
                {42, 0},           {43, 0},           {44, 0}};
  // A neutral stage is a multiplier of 1, scaled by a quarter for the first four and by a third
  // for the last two.
  for (std::size_t i = 20; i < 24; ++i) e[i] = 0.25f;
  e[24] = e[25] = 0.33333334f;
  for (std::size_t i = 26; i < 42; ++i) e[i] = 0;
  return e;
}

struct ActiveCase {
  std::string name;
  void (*edit)(Bytes32 &);
  std::uint32_t duration;
  Expected changed;  // over the base
};

// Inverse of set_volatiles, used to confirm that a fixture holds the bit it was meant to.
static std::uint64_t volatiles(const Bytes32 &b) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(b[16 + i]) << (8 * i);
  return v;
}
static void set_volatiles(Bytes32 &b, std::uint64_t v) { put64(b.data() + 16, v); }
// Each stage is a four-bit two's complement number, the first one in the lowest nibble, so 0xF is
// -1 and 0xA is -6.
static void set_boosts(Bytes32 &b, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[12 + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

static void active_cases() {
  // The scaled fields work out as 13107/65535 = 0.2 for state, 177/177 = 1 for substitute HP and
  // 3/16 = 0.1875 for the bad-poison counter, whose largest value of 31 exceeds 1 as 31/16.
  std::vector<ActiveCase> cases = {
      {"base record", [](Bytes32 &) {}, 0, {}},
      {"dual type", [](Bytes32 &b) { b[11] = 12 | (7 << 4); }, 0, {{5, sentinel}, {17, 1}, {12, 1}}},
      {"boost stages as multipliers",
       [](Bytes32 &b) {
         // Stages -6, +6, -1, +1, +6, -6 in that order. The first gives 0.25 * 0.25 = 0.0625, the
         // second 4 * 0.25 = 1, and the fifth 4 / 3.
         set_boosts(b, 0xA | (0x6 << 4) | (0xF << 8) | (0x1 << 12) | (0x6 << 16) | (0xA << 20));
       },
       0,
       {{20, 0.0625f},
        {21, 1.0f},
        {22, 0.66f * 0.25f},
        {23, 1.5f * 0.25f},
        {24, 1.3333334f},
        {25, 0.25f * 0.33333334f}}},
      {"engine bits 2 and 3 are not flags", [](Bytes32 &b) { set_volatiles(b, 0xC); }, 0, {}},
      {"state", [](Bytes32 &b) { set_volatiles(b, std::uint64_t{13107} << 24); }, 0, {{42, 0.2f}}},
      {"full state", [](Bytes32 &b) { set_volatiles(b, std::uint64_t{65535} << 24); }, 0, {{42, 1.0f}}},
      {"substitute HP",
       [](Bytes32 &b) { set_volatiles(b, (std::uint64_t{177} << 40) | (1 << 10)); },
       0,
       {{43, 1.0f}, {34, 1}}},
      {"bad poison: toxic flag and counter",
       [](Bytes32 &b) { set_volatiles(b, (std::uint64_t{3} << 59) | (1 << 14)); },
       0,
       {{38, 1}, {44, 0.1875f}}},
      {"largest bad-poison counter",
       [](Bytes32 &b) { set_volatiles(b, std::uint64_t{31} << 59); },
       0,
       {{44, 1.9375f}}},
      {"moves with PP, without PP, Struggle",
       [](Bytes32 &b) {
         // Here a move sits at 44 plus its number. Struggle would fall on 209, which belongs to
         // confusion 1.
         b[24] = 94, b[25] = 16;  // Psychic
         b[26] = 86, b[27] = 0;   // ThunderWave, no PP
         b[28] = 165, b[29] = 1;  // Struggle
       },
       0,
       {{44 + 94, 1}, {44 + 86, 0}}},
      {"disabled slot with PP reads 0",
       [](Bytes32 &b) {
         // Disabled slots count from 1, so 2 picks the second pair: move 164 at position 208 reads
         // 0 despite its 5 PP.
         b[24] = 1, b[25] = 5;
         b[26] = 164, b[27] = 5;
         set_volatiles(b, std::uint64_t{2} << 56);
       },
       0,
       {{45, 1}, {208, 0}}},
      {"disabled slot beyond the moves",
       [](Bytes32 &b) { b[24] = 1, b[25] = 5, set_volatiles(b, std::uint64_t{7} << 56); },
       0,
       {{45, 1}}},
      {"confusion 1 and disable 8", [](Bytes32 &) {}, (1u << 18) | (8u << 21), {{209, 1}, {221, 1}}},
      {"confusion 5, disable 1, attacking 3, binding 4",
       [](Bytes32 &) {},
       (5u << 18) | (1u << 21) | (3u << 25) | (4u << 28),
       {{213, 1}, {214, 1}, {224, 1}, {228, 1}}},
      {"attacking 1 and binding 1", [](Bytes32 &) {}, (1u << 25) | (1u << 28), {{222, 1}, {225, 1}}},
      {"counters beyond their labels, sleep counters and bit 31 write nothing",
       [](Bytes32 &) {},
       (6u << 18) | (9u << 21) | (4u << 25) | (5u << 28) | 0x3FFFFu | (1u << 31),
       {}},
  };
  // Each flag on its own.
  const std::pair<unsigned, std::size_t> flags[] = {
      {0, 26},  {1, 27},  {4, 28},  {5, 29},  {6, 30},  {7, 31},  {8, 32},  {9, 33},
      {10, 34}, {11, 35}, {12, 36}, {13, 37}, {14, 38}, {15, 39}, {16, 40}, {17, 41}};
  // Bits 0 and 1 map to 26 + bit; from bit 4 on it is 24 + bit, because bits 2 and 3 have no
  // position.
  for (const auto &[bit, position] : flags) {
    // The length is bounded at 13 so that a label filling its array without a terminator is not
    // read past its end.
    check::that(::strnlen(E::Active::dim_labels[position].data(), 13) > 0, "flag label");
    Bytes32 b = active();
    set_volatiles(b, std::uint64_t{1} << bit);
    std::array<float, E::active_dim> out;
    out.fill(sentinel);
    E::Active::write(PKMN::ActivePokemon{b.data()},
                     PKMN::Duration(reinterpret_cast<const std::uint8_t *>("\0\0\0\0")), out.data());
    Expected want = active_base();
    want[position] = 1;
    compare("active flag bit " + std::to_string(bit), out, want);
    check::that(volatiles(b) == std::uint64_t{1} << bit, "fixture");
  }
  for (const auto &c : cases) {
    Bytes32 b = active();
    c.edit(b);
    std::uint8_t d[4];
    // Low byte first. The cases place confusion at bit 18, disable at 21, attacking at 25 and
    // binding at 28, with positions 208, 213, 221 and 224 plus the count: disable 8 is expected at
    // 221, attacking 1 at 222.
    for (int i = 0; i < 4; ++i) d[i] = (c.duration >> (8 * i)) & 0xFF;
    std::array<float, E::active_dim> out;
    out.fill(sentinel);
    E::Active::write(PKMN::ActivePokemon{b.data()}, PKMN::Duration(d), out.data());
    Expected want = active_base();
    for (const auto &[i, v] : c.changed) {
      // Erasing the key makes compare demand the sentinel, as in the dual type case, where the
      // base record's type at position 5 must not be written.
      if (v == sentinel)
        want.erase(i);
      else
        want[i] = v;
    }
    compare("active: " + c.name, out, want);
  }
}

// Out-of-range stages are clamped to the table; in range they follow it.
static void boost_clamp() {
  Bytes32 b = active();
  set_boosts(b, 0x8 | (0x7 << 4));  // -8 and +7: not produced by the engine
  std::array<float, E::active_dim> out{};
  // Bytes 28-31 of the base record are zero and serve as an empty duration.
  E::Active::write(PKMN::ActivePokemon{b.data()}, PKMN::Duration(b.data() + 28), out.data());
  check::that(out[20] == 0.0625f && out[21] == 1.0f, "stages beyond -6..6 clamp to the ends");
}

static void policy_indices() {
  // Six party records of 24 bytes fill 0-143, the active record 144-175, and the order starts at
  // 176.
  std::array<std::uint8_t, 184> side{};
  // Party member 3 is active (order position 0); 1 and 6 on the bench.
  auto member = [&](int index, std::uint8_t species, std::uint8_t move1, std::uint8_t move2) {
    // The index counts from 0 while order entries count from 1, so member(2, ...) is the one that
    // entry 3 names.
    std::uint8_t *p = side.data() + 24 * index;
    p[21] = species, p[10] = move1, p[12] = move2;
  };
  member(2, 132, 144, 0);  // Ditto with Transform
  member(0, 151, 1, 164);
  member(5, 1, 0, 0);
  side[176] = 3, side[177] = 1, side[178] = 6, side[179] = 9;  // entry 9 names nobody
  // The active record has other moves (after Transform): they are not used.
  side[144 + 24] = 94, side[144 + 26] = 57;
  const PKMN::Side s{side.data()};
  struct Case {
    std::uint8_t choice;
    std::int64_t index;
    const char *what;
  };
  // The low two bits of a choice are its kind, 1 for a move and 2 for a switch; the rest is the
  // slot. Thus 10 is a switch to slot 2, whose order entry 1 names species 151, giving 163 + 151 =
  // 314. The value 315 lies just past that and marks choices that resolve to nothing, whereas an
  // empty move slot gives 0.
  const Case cases[] = {
      {0, 0, "pass"},
      {5, 143, "move slot 1 names the party record's Transform"},
      {9, 0, "move slot 2, empty in the party record"},
      {1, E::Policy::struggle, "Struggle"},
      {21, 315, "move slot 5 does not exist"},
      {10, 163 + 151, "switch to Mew"},
      {14, 164, "switch to Bulbasaur"},
      {18, 315, "switch to an order entry that names nobody"},
      {22, 315, "switch to an empty position"},
      {6, 315, "switch slot 1 is the active position"},
      {3, 0, "kind 3 is read as pass"},
  };
  for (const auto &c : cases) {
    const auto got = E::Policy::choice(s, c.choice);
    check::that(got == c.index, std::string("policy index: ") + c.what + ": got " + std::to_string(got));
  }
  check::that(E::Policy::move(1) == 0 && E::Policy::move(164) == 163 && E::Policy::move(165) == 0,
              "move index range");
}

int main() {
  pokemon_cases();
  active_cases();
  boost_clamp();
  policy_indices();
  return check::finish("test_battle_features");
}
