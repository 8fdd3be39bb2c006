/* Generation I constant data the engine plays by, for players and tools
 * that reason about moves and types without reaching into the engine:
 * a move's numbers, a species' types, the type chart and the OU move pools.
 * Exported from libgen1engine.so; every call is a table read, safe from any
 * thread, and any out-of-range argument gives the documented "none" answer.
 *
 * Types are numbered 0 Normal, 1 Fighting, 2 Flying, 3 Poison, 4 Ground,
 * 5 Rock, 6 Bug, 7 Ghost, 8 Fire, 9 Water, 10 Grass, 11 Electric,
 * 12 Psychic, 13 Ice, 14 Dragon; moves 1..164 and 165 (Struggle); species
 * 1..151.
 */
#ifndef PKMN_GEN1_DATA_H
#define PKMN_GEN1_DATA_H

#include "pkmn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PKMN_GEN1_TYPE_COUNT 15
#define PKMN_GEN1_MOVE_COUNT 165
#define PKMN_GEN1_STRUGGLE 165 /* the move of choice data 0 */
#define PKMN_GEN1_SPECIES_COUNT 151
/* The largest OU move pool of any species. */
#define PKMN_GEN1_OU_MAX_POOL 42

/* Stat-stage multipliers for stages -6..+6 (index stage + 6) as numerator
 * over denominator: the game's rounded percentages of 2/8 .. 8/2. Accuracy
 * and evasion stages use the same table. Initialisers for 13-entry arrays. */
#define PKMN_GEN1_STAGE_NUMERATORS {25, 28, 33, 40, 50, 66, 1, 15, 2, 25, 3, 35, 4}
#define PKMN_GEN1_STAGE_DENOMINATORS {100, 100, 100, 100, 100, 100, 1, 10, 1, 10, 1, 10, 1}

typedef struct pkmn_gen1_move_data {
  uint8_t type;     /* 0..14; Bide, typeless in the game, reads 0 */
  uint8_t power;    /* base power; 1 for fixed-damage moves, 0 for status moves */
  uint8_t accuracy; /* percent; 0 for a move that never misses */
  uint8_t pp;       /* base PP, before PP Ups */
  int8_t priority;  /* +1 Quick Attack, -1 Counter, else 0 */
  uint8_t physical; /* 1: uses Attack and Defense (types 0-7); 0: Special */
} pkmn_gen1_move_data;

/* Fills *out for move 1..165 and returns 1; returns 0 and zeroes *out for
 * any other move (out may not be null). */
PKMN_API int pkmn_gen1_move_data_get(uint8_t move, pkmn_gen1_move_data *out);

/* The species' types as type1 | type2 << 4 (both halves equal for a single
 * type), or 0xFF for a species outside 1..151. */
PKMN_API uint8_t pkmn_gen1_species_types(uint8_t species);

/* How effective an attacking type is against one defending type, times 10:
 * 0, 5, 10 or 20; 10 when either type is outside 0..14. Against two types,
 * multiply the two answers (the engine applies them one after the other,
 * truncating each time). */
PKMN_API uint8_t pkmn_gen1_type_effectiveness(uint8_t attack, uint8_t defend);

/* The OU move pool random teams draw from: sets *moves to the species'
 * moves in ascending order and returns how many (at most
 * PKMN_GEN1_OU_MAX_POOL); 0, with *moves null, for a species without a pool.
 * The pointer stays valid for the life of the library. */
PKMN_API size_t pkmn_gen1_ou_pool(uint8_t species, const uint8_t **moves);

#ifdef __cplusplus
}
#endif

#endif /* PKMN_GEN1_DATA_H */
