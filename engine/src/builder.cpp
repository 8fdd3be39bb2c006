// Party members, random OU teams and fresh battles for the engine.
#include <cstring>

#include "data.h"
#include "ou_pools.h"
#include "pkmn_gen1_builder.h"
#include "random.h"

namespace {

// Byte offsets the battle builder writes to besides the party records. SIDE_ORDER counts from the
// start of one side, BATTLE_RNG from the start of the whole battle.
constexpr size_t SIDE_ORDER = 176;
constexpr size_t BATTLE_RNG = 376;

// Stores the low byte first whatever the host's byte order, so the records are the same on every
// machine.
void put16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The engine's generator, so a seed names the same team on every machine.
uint32_t below(uint64_t &seed, uint32_t n) {
  // The advanced state goes back into the caller's seed, so successive calls continue one stream.
  // Adding or reordering draws changes the team a seed gives.
  gen1::Random r{seed};
  const uint32_t x = r.range(n);
  seed = r.seed;
  return x;
}

// The game's square root: the smallest s with s * s >= x, at most 255.
uint32_t stat_exp_root(uint32_t x) {
  // Rounds up: 10 gives 4. The cap matters at the top, where 65535 would otherwise give 256
  // instead of 255.
  uint32_t s = 0;
  while (s < 255 && s * s < x) ++s;
  return s;
}

int check(const pkmn_gen1_member &m) {
  if (m.species < 1 || m.species > 151) return PKMN_GEN1_BUILD_BAD_SPECIES;
  if (m.level < 1 || m.level > 100) return PKMN_GEN1_BUILD_BAD_LEVEL;
  if (m.moves[0] == 0) return PKMN_GEN1_BUILD_BAD_MOVES;
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t move = m.moves[i];
    if (move == 0) {
      ended = true;
      continue;
    }
    // A move after an empty slot is refused, so {5, 0, 7, 0} fails. Later loops can therefore stop
    // at the first zero.
    if (ended || move > 164) return PKMN_GEN1_BUILD_BAD_MOVES;
    for (int j = 0; j < i; ++j)
      if (m.moves[j] == move) return PKMN_GEN1_BUILD_BAD_MOVES;
  }
  for (uint8_t dv : m.dvs)
    if (dv > PKMN_GEN1_MAX_DV) return PKMN_GEN1_BUILD_BAD_DVS;
  if (m.pp_ups > PKMN_GEN1_MAX_PP_UPS) return PKMN_GEN1_BUILD_BAD_PP_UPS;
  return PKMN_GEN1_BUILD_OK;
}

}  // namespace

extern "C" {

PKMN_API const char *pkmn_gen1_build_error(int code) {
  switch (code) {
    case PKMN_GEN1_BUILD_OK:
      return "ok";
    case PKMN_GEN1_BUILD_BAD_SPECIES:
      return "species outside 1..151";
    case PKMN_GEN1_BUILD_BAD_LEVEL:
      return "level outside 1..100";
    case PKMN_GEN1_BUILD_BAD_MOVES:
      return "moves must be 1..164, distinct, at least one, empty slots last";
    case PKMN_GEN1_BUILD_BAD_DVS:
      return "DV above 15";
    case PKMN_GEN1_BUILD_BAD_PP_UPS:
      return "PP Ups above 3";
    case PKMN_GEN1_BUILD_BAD_TEAM:
      return "team size outside 1..6";
    case PKMN_GEN1_BUILD_NULL:
      return "null argument";
    default:
      return "unknown error";
  }
}

PKMN_API uint16_t pkmn_gen1_stat(uint8_t base, uint8_t dv, uint16_t stat_exp, uint8_t level, int is_hp) {
  // Each division truncates, so the order of operations matters. Base 100, DV 15, full stat
  // experience and level 100 give 230 + 63 = 293, hence 403 for HP and 298 for another stat.
  const uint32_t core = (static_cast<uint32_t>(base) + dv) * 2 + stat_exp_root(stat_exp) / 4;
  const uint32_t scaled = core * level / 100;
  return static_cast<uint16_t>(is_hp ? scaled + level + 10 : scaled + 5);
}

PKMN_API uint8_t pkmn_gen1_move_pp(uint8_t move, uint8_t pp_ups) {
  if (move < 1 || move > 165) return 0;
  const uint32_t base = gen1::data::MOVES[move].pp;
  uint32_t step = base / 5;
  // Each PP Up adds a fifth of the base, at most 7: 40 PP with three becomes 61, not 64.
  if (step > 7) step = 7;
  if (pp_ups > PKMN_GEN1_MAX_PP_UPS) pp_ups = PKMN_GEN1_MAX_PP_UPS;
  return static_cast<uint8_t>(base + pp_ups * step);
}

PKMN_API void pkmn_gen1_member_init(pkmn_gen1_member *member, uint8_t species, uint8_t level,
                                    const uint8_t moves[4]) {
  if (!member) return;
  std::memset(member, 0, sizeof *member);
  member->species = species;
  member->level = level;
  // With null moves the slots stay zero, which pkmn_gen1_member_build rejects. Species and level
  // are not checked until then either.
  if (moves) std::memcpy(member->moves, moves, 4);
  std::memset(member->dvs, PKMN_GEN1_MAX_DV, 4);
  member->pp_ups = PKMN_GEN1_MAX_PP_UPS;
  for (auto &e : member->stat_exp) e = PKMN_GEN1_MAX_STAT_EXP;
}

PKMN_API int pkmn_gen1_member_build(const pkmn_gen1_member *member, pkmn_gen1_pokemon *out) {
  if (!member || !out) return PKMN_GEN1_BUILD_NULL;
  const pkmn_gen1_member &m = *member;
  // Checked before the first write, so a refused member leaves out untouched.
  if (int err = check(m)) return err;
  const auto &sp = gen1::data::SPECIES[m.species];
  // HP has no DV of its own: it takes the low bit of each of the four, the first as the highest
  // bit. DVs 15, 14, 15, 14 give 8 + 2 = 10.
  const uint8_t hp_dv =
      static_cast<uint8_t>((m.dvs[0] & 1) << 3 | (m.dvs[1] & 1) << 2 | (m.dvs[2] & 1) << 1 | (m.dvs[3] & 1));
  uint8_t *p = out->bytes;
  std::memset(p, 0, PKMN_GEN1_POKEMON_SIZE);
  const uint16_t hp = pkmn_gen1_stat(sp.base[0], hp_dv, m.stat_exp[0], m.level, 1);
  put16(p, hp);
  // Base stats and stat experience have HP at index 0 but the DVs do not, hence i - 1.
  for (int i = 1; i < 5; ++i)
    put16(p + 2 * i, pkmn_gen1_stat(sp.base[i], m.dvs[i - 1], m.stat_exp[i], m.level, 0));
  for (int i = 0; i < 4 && m.moves[i]; ++i) {
    p[10 + 2 * i] = m.moves[i];
    p[11 + 2 * i] = pkmn_gen1_move_pp(m.moves[i], m.pp_ups);
  }
  // Current HP, kept apart from the maximum at offset 0; a new member starts at full health.
  put16(p + 18, hp);
  p[20] = 0;
  p[21] = m.species;
  p[22] = sp.types;
  p[23] = m.level;
  return PKMN_GEN1_BUILD_OK;
}

PKMN_API int pkmn_gen1_team_random_ou(uint64_t *seed, pkmn_gen1_team *out) {
  if (!seed || !out) return PKMN_GEN1_BUILD_NULL;
  namespace P = gen1::pools;
  uint8_t species[P::SPECIES_COUNT];
  std::memcpy(species, P::SPECIES, sizeof species);
  // Filled locally and copied out at the end, so an error leaves out unchanged, though the seed
  // has already advanced.
  pkmn_gen1_team team;
  std::memset(&team, 0, sizeof team);
  team.size = PKMN_GEN1_TEAM_MAX;
  for (uint32_t i = 0; i < PKMN_GEN1_TEAM_MAX; ++i) {
    // Partial Fisher-Yates: six distinct species, then four distinct moves.
    const uint32_t j = i + below(*seed, static_cast<uint32_t>(P::SPECIES_COUNT - i));
    // The pick moves to position i and later draws start beyond it, so no species comes up twice.
    const uint8_t s = species[j];
    species[j] = species[i];
    species[i] = s;

    uint8_t pool[P::MAX_POOL];
    const uint32_t n = P::OFFSETS[s + 1] - P::OFFSETS[s];
    std::memcpy(pool, P::MOVES + P::OFFSETS[s], n);
    uint8_t moves[4] = {0, 0, 0, 0};
    // A pool of fewer than four moves leaves the last slots zero, as the member check requires.
    for (uint32_t k = 0; k < 4 && k < n; ++k) {
      const uint32_t l = k + below(*seed, n - k);
      moves[k] = pool[l];
      pool[l] = pool[k];
      pool[k] = moves[k];
    }
    pkmn_gen1_member m;
    pkmn_gen1_member_init(&m, s, 100, moves);
    if (int err = pkmn_gen1_member_build(&m, &team.members[i])) return err;
  }
  *out = team;
  return PKMN_GEN1_BUILD_OK;
}

PKMN_API int pkmn_gen1_battle_build(pkmn_gen1_battle *out, const pkmn_gen1_team *p1, const pkmn_gen1_team *p2,
                                    uint64_t seed) {
  if (!out || !p1 || !p2) return PKMN_GEN1_BUILD_NULL;
  const pkmn_gen1_team *teams[2] = {p1, p2};
  // Both sizes are checked before out is cleared, so a bad team leaves the old battle intact.
  for (auto *t : teams)
    if (t->size < 1 || t->size > PKMN_GEN1_TEAM_MAX) return PKMN_GEN1_BUILD_BAD_TEAM;
  std::memset(out->bytes, 0, PKMN_GEN1_BATTLE_SIZE);
  for (int s = 0; s < 2; ++s) {
    uint8_t *side = out->bytes + s * PKMN_GEN1_SIDE_SIZE;
    for (uint8_t i = 0; i < teams[s]->size; ++i) {
      std::memcpy(side + i * PKMN_GEN1_POKEMON_SIZE, teams[s]->members[i].bytes, PKMN_GEN1_POKEMON_SIZE);
      // Entries are party numbers from 1, and zero means empty: a team of three gets 1, 2, 3, 0,
      // 0, 0, with its first member in the lead.
      side[SIDE_ORDER + i] = static_cast<uint8_t>(i + 1);
    }
  }
  // The seed is stored low byte first, independent of the host.
  for (int i = 0; i < 8; ++i) out->bytes[BATTLE_RNG + i] = static_cast<uint8_t>(seed >> (8 * i));
  return PKMN_GEN1_BUILD_OK;
}

}  // extern "C"
