/* Building Generation I battles for the engine of pkmn.h: party members from
 * species, level and moves; random teams for the OU format; a battle from
 * two teams and a seed. Exported from libgen1engine.so for C and ctypes
 * users; every struct is plain bytes (and one u16 array) with no pointers.
 */
#ifndef PKMN_GEN1_BUILDER_H
#define PKMN_GEN1_BUILDER_H

#include "pkmn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PKMN_GEN1_POKEMON_SIZE 24
#define PKMN_GEN1_SIDE_SIZE 184
#define PKMN_GEN1_TEAM_MAX 6
#define PKMN_GEN1_MAX_DV 15
#define PKMN_GEN1_MAX_STAT_EXP 65535
#define PKMN_GEN1_MAX_PP_UPS 3

/* Offsets into the battle bytes: side p starts at p * PKMN_GEN1_SIDE_SIZE;
 * party member i (0-5) at i * PKMN_GEN1_POKEMON_SIZE within it. */
#define PKMN_GEN1_SIDE_ACTIVE 144  /* the 32-byte active record */
#define PKMN_GEN1_SIDE_ORDER 176   /* 6 bytes: 1-based party index per position */
#define PKMN_GEN1_POKEMON_STATS 0  /* u16 hp (the maximum), atk, def, spe, spc */
#define PKMN_GEN1_POKEMON_MOVES 10 /* 4 x (move, pp) */
#define PKMN_GEN1_POKEMON_HP 18    /* u16 current HP */
#define PKMN_GEN1_ACTIVE_TYPES 11  /* type1 | type2 << 4 */
#define PKMN_GEN1_ACTIVE_MOVES 24  /* 4 x (move, pp) */

/* One 24-byte party record, laid out as the battle's pokemon entries. */
typedef struct pkmn_gen1_pokemon {
  uint8_t bytes[PKMN_GEN1_POKEMON_SIZE];
} pkmn_gen1_pokemon;

/* A side's party in order; members past size are ignored. */
typedef struct pkmn_gen1_team {
  uint8_t size; /* 1..6 */
  pkmn_gen1_pokemon members[PKMN_GEN1_TEAM_MAX];
} pkmn_gen1_team;

/* What a party member is built from. pkmn_gen1_member_init fills the
 * trained defaults: every DV 15, every stat experience 65535, 3 PP Ups. */
typedef struct pkmn_gen1_member {
  uint8_t species;      /* 1..151 */
  uint8_t level;        /* 1..100 */
  uint8_t moves[4];     /* 1..164, distinct; 0 marks the end (at least one move) */
  uint8_t dvs[4];       /* attack, defense, speed, special: 0..15; the HP DV is
                           made of their low bits (atk 8, def 4, spe 2, spc 1) */
  uint8_t pp_ups;       /* 0..3, applied to every move */
  uint16_t stat_exp[5]; /* hp, atk, def, spe, spc */
} pkmn_gen1_member;

/* Error codes; 0 is success. */
enum {
  PKMN_GEN1_BUILD_OK = 0,
  PKMN_GEN1_BUILD_BAD_SPECIES = 1,
  PKMN_GEN1_BUILD_BAD_LEVEL = 2,
  PKMN_GEN1_BUILD_BAD_MOVES = 3,
  PKMN_GEN1_BUILD_BAD_DVS = 4,
  PKMN_GEN1_BUILD_BAD_PP_UPS = 5,
  PKMN_GEN1_BUILD_BAD_TEAM = 6,
  PKMN_GEN1_BUILD_NULL = 7,
};

/* A short English text for an error code ("ok" for 0). */
PKMN_API const char *pkmn_gen1_build_error(int code);

/* One stat by the Generation I formula:
 *   hp:     ((base + dv) * 2 + s / 4) * level / 100 + level + 10
 *   others: ((base + dv) * 2 + s / 4) * level / 100 + 5
 * with s = ceil(sqrt(stat_exp)) capped at 255 as the game caps it (so the
 * maximum stat experience adds 63), all divisions truncating. */
PKMN_API uint16_t pkmn_gen1_stat(uint8_t base, uint8_t dv, uint16_t stat_exp, uint8_t level, int is_hp);

/* A move's maximum PP after pp_ups PP Ups (each adds a fifth of the base PP,
 * at most 7, so 40 PP tops out at 61); 0 for a move outside 1..165. */
PKMN_API uint8_t pkmn_gen1_move_pp(uint8_t move, uint8_t pp_ups);

/* Fills member with species, level and moves (4 entries, 0 for none) and
 * the maximum DVs, stat experience and PP Ups. */
PKMN_API void pkmn_gen1_member_init(pkmn_gen1_member *member, uint8_t species, uint8_t level,
                                    const uint8_t moves[4]);

/* Builds the party record: stats, moves at full PP, full HP, status 0,
 * species, the species' types, level. Returns an error code and leaves out
 * untouched on error. */
PKMN_API int pkmn_gen1_member_build(const pkmn_gen1_member *member, pkmn_gen1_pokemon *out);

/* A random OU team of six distinct species from the OU pools, each at level
 * 100 with the defaults of pkmn_gen1_member_init and four distinct moves
 * from its pool (all of them when the pool has fewer). Draws from *seed,
 * advanced by the engine's generator (seed = seed * 0x5D588B656C078965 +
 * 0x269EC3, draws from the upper 32 bits), so a seed gives the same team
 * everywhere. */
PKMN_API int pkmn_gen1_team_random_ou(uint64_t *seed, pkmn_gen1_team *out);

/* A battle before its first update: each side's party in team order,
 * order 1..size then 0, an empty active record, turn 0, every engine field
 * zero, rng = seed. The first update, two passes, sends out the leads. */
PKMN_API int pkmn_gen1_battle_build(pkmn_gen1_battle *out, const pkmn_gen1_team *p1, const pkmn_gen1_team *p2,
                                    uint64_t seed);

#ifdef __cplusplus
}
#endif

#endif /* PKMN_GEN1_BUILDER_H */
