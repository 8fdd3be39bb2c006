// Byte layout of the 384-byte battle and accessors used by the engine.
// Every access is a fixed offset into the battle bytes; values read from the
// bytes are never used as indices without a range check.
#pragma once
#include <cstdint>
#include <cstring>

#include "pkmn_bytes.h"

namespace gen1::layout {

inline constexpr int SIDE_SIZE = 184;
inline constexpr int POKEMON_SIZE = 24;
inline constexpr int ACTIVE = 144;
inline constexpr int ORDER = 176;
inline constexpr int LAST_SELECTED = 182;
inline constexpr int LAST_USED = 183;
inline constexpr int TURN = 368;
inline constexpr int LAST_DAMAGE = 370;
inline constexpr int LAST_MOVES = 372;
inline constexpr int RNG = 376;

// Pokemon record
inline constexpr int P_STATS = 0, P_MOVES = 10, P_HP = 18, P_STATUS = 20, P_SPECIES = 21, P_TYPES = 22,
                     P_LEVEL = 23;
// Active record
inline constexpr int A_STATS = 0, A_SPECIES = 10, A_TYPES = 11, A_BOOSTS = 12, A_VOLATILES = 16, A_MOVES = 24;

enum Stat { HP = 0, ATK = 1, DEF = 2, SPE = 3, SPC = 4 };

// Volatile bits (see pkmn.h for the engine-state fields).
enum : uint64_t {
  V_BIDE = 1ull << 0,
  V_THRASHING = 1ull << 1,
  V_FLINCH = 1ull << 2,
  V_CHARGING = 1ull << 4,
  V_BINDING = 1ull << 5,
  V_INVULNERABLE = 1ull << 6,
  V_CONFUSED = 1ull << 7,
  V_MIST = 1ull << 8,
  V_FOCUS_ENERGY = 1ull << 9,
  V_SUBSTITUTE = 1ull << 10,
  V_RECHARGING = 1ull << 11,
  V_RAGE = 1ull << 12,
  V_LEECH_SEED = 1ull << 13,
  V_TOXIC = 1ull << 14,
  V_LIGHT_SCREEN = 1ull << 15,
  V_REFLECT = 1ull << 16,
  V_TRANSFORMED = 1ull << 17,
  V_TRANSFORM_OWN_SIDE = 1ull << 55,  // the transform source is on the Pokemon's own side
};
inline constexpr int CONFUSION_LEFT_SHIFT = 18;  // 3 bits
inline constexpr int ATTACKS_LEFT_SHIFT = 21;    // 3 bits
inline constexpr int STATE_SHIFT = 24;           // 16 bits
inline constexpr int SUB_HP_SHIFT = 40;          // 8 bits
inline constexpr int DISABLE_LEFT_SHIFT = 48;    // 4 bits
inline constexpr int TRANSFORM_SHIFT = 52;       // 3 bits
inline constexpr int DISABLED_SLOT_SHIFT = 56;   // 3 bits
inline constexpr int TOXIC_SHIFT = 59;           // 5 bits

// Chance-duration fields of one player's word.
inline constexpr int D_CONFUSION = 18, D_DISABLE = 21, D_ATTACKING = 25, D_BINDING = 28;

inline uint16_t ld16(const uint8_t *p) { return pkmn_load16(p); }
inline void st16(uint8_t *p, uint16_t v) { pkmn_store16(p, v); }
inline uint32_t ld32(const uint8_t *p) { return pkmn_load32(p); }
inline void st32(uint8_t *p, uint32_t v) { pkmn_store32(p, v); }
inline uint64_t ld64(const uint8_t *p) { return pkmn_load64(p); }
inline void st64(uint8_t *p, uint64_t v) { pkmn_store64(p, v); }

inline uint64_t field(uint64_t v, int shift, int bits) { return (v >> shift) & ((1ull << bits) - 1); }
inline uint64_t with_field(uint64_t v, int shift, int bits, uint64_t x) {
  uint64_t mask = ((1ull << bits) - 1) << shift;
  return (v & ~mask) | ((x << shift) & mask);
}

}  // namespace gen1::layout
