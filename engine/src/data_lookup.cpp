// The public reads of the constant tables (pkmn_gen1_data.h).
#include <cstring>

#include "data.h"
#include "layout.h"
#include "ou_pools.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_gen1_data.h"

// The public header carries its own copies of these values, so a mismatch stops the build.
static_assert(gen1::pools::MAX_POOL == PKMN_GEN1_OU_MAX_POOL);
static_assert(gen1::data::STRUGGLE == PKMN_GEN1_STRUGGLE);
// The public offsets are the engine's own.
static_assert(gen1::layout::SIDE_SIZE == PKMN_GEN1_SIDE_SIZE &&
              gen1::layout::POKEMON_SIZE == PKMN_GEN1_POKEMON_SIZE &&
              gen1::layout::ACTIVE == PKMN_GEN1_SIDE_ACTIVE && gen1::layout::ORDER == PKMN_GEN1_SIDE_ORDER &&
              gen1::layout::P_STATS == PKMN_GEN1_POKEMON_STATS &&
              gen1::layout::P_MOVES == PKMN_GEN1_POKEMON_MOVES &&
              gen1::layout::P_HP == PKMN_GEN1_POKEMON_HP && gen1::layout::A_TYPES == PKMN_GEN1_ACTIVE_TYPES &&
              gen1::layout::A_MOVES == PKMN_GEN1_ACTIVE_MOVES);

extern "C" {

// Returns 1 on success. The record is zeroed before the range check, so a bad move number returns
// 0 and leaves no stale fields.
PKMN_API int pkmn_gen1_move_data_get(uint8_t move, pkmn_gen1_move_data *out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (move < 1 || move > PKMN_GEN1_MOVE_COUNT) return 0;
  const gen1::data::Move &m = gen1::data::MOVES[move];
  out->type = m.type;
  out->power = m.power;
  out->accuracy = m.accuracy;
  out->pp = m.pp;
  out->priority = m.priority;
  // The flag is bit 16 in the table; callers get a plain 0 or 1.
  out->physical = (m.flags & gen1::data::PHYSICAL) ? 1 : 0;
  return 1;
}

// The first type is in the low four bits, the second in the high four. 0xFF marks a bad number, as
// types end at 14.
PKMN_API uint8_t pkmn_gen1_species_types(uint8_t species) {
  if (species < 1 || species > PKMN_GEN1_SPECIES_COUNT) return 0xFF;
  return gen1::data::SPECIES[species].types;
}

// Multipliers are times ten, so an unknown type gets the neutral 10, as in the engine's own damage
// code.
PKMN_API uint8_t pkmn_gen1_type_effectiveness(uint8_t attack, uint8_t defend) {
  if (attack >= PKMN_GEN1_TYPE_COUNT || defend >= PKMN_GEN1_TYPE_COUNT) return 10;
  return gen1::data::TYPE_CHART[attack][defend];
}

PKMN_API size_t pkmn_gen1_ou_pool(uint8_t species, const uint8_t **moves) {
  namespace pools = gen1::pools;
  size_t n = 0;
  // Each pool ends where the next begins: offsets 40 and 52 would mean 12 moves. The table
  // therefore needs one entry past the last species.
  if (species <= PKMN_GEN1_SPECIES_COUNT) n = size_t(pools::OFFSETS[species + 1] - pools::OFFSETS[species]);
  // The caller gets a pointer into the shared table, or null for an empty pool; passing null for
  // moves asks for the count alone.
  if (moves) *moves = n ? pools::MOVES + pools::OFFSETS[species] : nullptr;
  return n;
}

}  // extern "C"
