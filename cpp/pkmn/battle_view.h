#pragma once

// Read-only views of the engine's battle bytes, read in place.
//
//   battle (384): side 1 (184), side 2 (184), u16 turn, engine state
//   side   (184): 6 party records (24 each), active record (32), order[6],
//                 last selected move, last used move
//   party   (24): u16 hp atk def spe spc, 4 x (move, pp), u16 hp, status,
//                 species, types, level
//   active  (32): u16 hp atk def spe spc, species, types, u32 boosts,
//                 u64 volatiles, 4 x (move, pp)
//
// Multi-byte fields are little-endian and unaligned.

#include <cstddef>
#include <cstdint>

#include "pkmn.h"
#include "pkmn/bytes.h"

namespace PKMN {

constexpr std::size_t battle_size = PKMN_GEN1_BATTLE_SIZE;
constexpr std::size_t side_size = 184;
constexpr std::size_t pokemon_size = 24;
constexpr std::size_t active_size = 32;
constexpr std::size_t durations_size = 8;

// One party record.
struct Pokemon {
  const std::uint8_t *bytes;

  // 0 hp (the maximum), 1 atk, 2 def, 3 spe, 4 spc.
  std::uint16_t stat(std::size_t i) const { return Bytes::u16(bytes + 2 * i); }
  // Slots 0-3.
  std::uint8_t move(std::size_t slot) const { return bytes[10 + 2 * slot]; }
  std::uint8_t pp(std::size_t slot) const { return bytes[11 + 2 * slot]; }
  std::uint16_t hp() const { return Bytes::u16(bytes + 18); }
  std::uint8_t status() const { return bytes[20]; }
  std::uint8_t species() const { return bytes[21]; }
  std::uint8_t types() const { return bytes[22]; }
  std::uint8_t level() const { return bytes[23]; }
};

// The active Pokémon's battle record: current stats, types, boosts,
// volatiles and the usable moves.
struct ActivePokemon {
  const std::uint8_t *bytes;

  std::uint16_t stat(std::size_t i) const { return Bytes::u16(bytes + 2 * i); }
  std::uint8_t species() const { return bytes[10]; }
  std::uint8_t types() const { return bytes[11]; }
  std::uint32_t boosts() const { return Bytes::u32(bytes + 12); }
  // Stage of boost i (0 atk, 1 def, 2 spe, 3 spc, 4 acc, 5 eva), -8..7 as stored.
  int boost(std::size_t i) const {
    const int nibble = static_cast<int>((boosts() >> (4 * i)) & 15);
    return nibble >= 8 ? nibble - 16 : nibble;
  }
  std::uint64_t volatiles() const { return Bytes::u64(bytes + 16); }
  bool volatile_bit(unsigned bit) const { return (volatiles() >> bit) & 1; }
  // Bits 24-39: an engine counter.
  std::uint16_t state() const { return static_cast<std::uint16_t>(volatiles() >> 24); }
  std::uint8_t substitute_hp() const { return static_cast<std::uint8_t>(volatiles() >> 40); }
  // 1-based slot, 0 when none (the field holds 0-7).
  std::uint8_t disabled_slot() const { return static_cast<std::uint8_t>((volatiles() >> 56) & 7); }
  std::uint8_t toxic_counter() const { return static_cast<std::uint8_t>(volatiles() >> 59); }
  std::uint8_t move(std::size_t slot) const { return bytes[24 + 2 * slot]; }
  std::uint8_t pp(std::size_t slot) const { return bytes[25 + 2 * slot]; }
};

// Volatile bit numbers.
namespace Volatile {
enum : unsigned {
  bide = 0,
  thrashing = 1,
  charging = 4,
  binding = 5,
  invulnerable = 6,
  confusion = 7,
  mist = 8,
  focus_energy = 9,
  substitute = 10,
  recharging = 11,
  rage = 12,
  leech_seed = 13,
  toxic = 14,
  light_screen = 15,
  reflect = 16,
  transform = 17,
};
}  // namespace Volatile

// One player's 32-bit chance-duration word: turn counters of running effects.
struct Duration {
  std::uint32_t word;

  explicit Duration(const std::uint8_t *p) : word(Bytes::u32(p)) {}
  // Sleep counter of order position k (0 = active), 0-7.
  std::uint8_t sleep(std::size_t k) const { return (word >> (3 * k)) & 7; }
  std::uint8_t confusion() const { return (word >> 18) & 7; }
  std::uint8_t disable() const { return (word >> 21) & 15; }
  std::uint8_t attacking() const { return (word >> 25) & 7; }
  std::uint8_t binding() const { return (word >> 28) & 7; }
};

// One side of the battle.
struct Side {
  const std::uint8_t *bytes;

  // Party index 0-5, in the order the party was built.
  Pokemon pokemon(std::size_t i) const { return {bytes + pokemon_size * i}; }
  ActivePokemon active() const { return {bytes + 144}; }
  // Entry k: the 1-based party index at order position k, 0 for empty.
  std::uint8_t order(std::size_t k) const { return bytes[176 + k]; }
  // The party record at order position k, or none for an empty position or
  // an entry that names no party member.
  bool has(std::size_t k) const { return order(k) >= 1 && order(k) <= 6; }
  Pokemon at(std::size_t k) const { return pokemon(order(k) - 1); }
  std::uint8_t last_selected_move() const { return bytes[182]; }
};

inline Side side(const std::uint8_t *battle, std::size_t player) { return {battle + side_size * player}; }

}  // namespace PKMN
