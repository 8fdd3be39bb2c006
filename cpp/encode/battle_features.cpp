#include "encode/battle_features.h"

#include <array>
#include <cstring>

#include "pkmn/stat_stages.h"

namespace Encode::Battle {

namespace {
constexpr float hp_scale = 703.0f;
constexpr float stat_scale = 999.0f;

// Four lanes at once: the same single-precision divisions, a quarter of the
// issue slots (they dominate the encoders' cost).
typedef float Lanes __attribute__((vector_size(16)));

void write_stats(const std::uint8_t *stats, float *out) {
  const Lanes numerator = {
      static_cast<float>(PKMN::Bytes::u16(stats)), static_cast<float>(PKMN::Bytes::u16(stats + 2)),
      static_cast<float>(PKMN::Bytes::u16(stats + 4)), static_cast<float>(PKMN::Bytes::u16(stats + 6))};
  const Lanes scale = {hp_scale, stat_scale, stat_scale, stat_scale};
  const Lanes quotient = numerator / scale;
  std::memcpy(out, &quotient, sizeof quotient);
  out[4] = static_cast<float>(PKMN::Bytes::u16(stats + 8)) / stat_scale;
}

// Both nibbles of a types byte; a single type sets one position. Nibble 15
// names no type and is skipped so nothing lands outside the type range.
void write_types(std::uint8_t types, float *out) {
  if ((types & 15) < 15) out[types & 15] = 1.0f;
  if ((types >> 4) < 15) out[types >> 4] = 1.0f;
}

// Stage multiplier times the scale, per stage + 6; single-precision division
// and product, done once at compile time.
constexpr std::array<float, 13> scaled_multipliers(float scale) {
  std::array<float, 13> out{};
  for (std::size_t i = 0; i < 13; ++i) {
    out[i] = static_cast<float>(PKMN::Data::stage_numerators[i]) /
             static_cast<float>(PKMN::Data::stage_denominators[i]) * scale;
  }
  return out;
}
constexpr auto stat_multipliers = scaled_multipliers(0.25f);
constexpr auto accuracy_multipliers = scaled_multipliers(0.33333334f);

// The engine keeps stages in -6..6; clamp so any nibble stays in the table.
std::size_t stage_index(int stage) {
  return static_cast<std::size_t>((stage < -6 ? -6 : stage > 6 ? 6 : stage) + 6);
}

constexpr unsigned volatile_bits[16] = {
    PKMN::Volatile::bide,       PKMN::Volatile::thrashing,    PKMN::Volatile::charging,
    PKMN::Volatile::binding,    PKMN::Volatile::invulnerable, PKMN::Volatile::confusion,
    PKMN::Volatile::mist,       PKMN::Volatile::focus_energy, PKMN::Volatile::substitute,
    PKMN::Volatile::recharging, PKMN::Volatile::rage,         PKMN::Volatile::leech_seed,
    PKMN::Volatile::toxic,      PKMN::Volatile::light_screen, PKMN::Volatile::reflect,
    PKMN::Volatile::transform};

// Sets base + counter when the counter is in 1..max; counters the layout has
// no position for are left out rather than spilling into the next range.
void one_hot(float *out, std::size_t base, unsigned counter, unsigned max) {
  if (counter >= 1 && counter <= max) out[base + counter] = 1.0f;
}
}  // namespace

void Pokemon::write(PKMN::Pokemon p, std::uint8_t sleep_counter, float *out) {
  write_stats(p.bytes, out + stats);
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const unsigned n = p.move(slot);
    if (n >= 1 && n <= 164) out[moves + n] = p.pp(slot) ? 1.0f : 0.0f;
  }
  const std::uint8_t s = p.status();
  if (s != 0) {
    if ((s & 7) == 0) {
      // Lowest of bits 3-6 (bad poison 0x88 reads as PSN). Bit 7 alone is no status.
      for (unsigned bit = 3; bit <= 6; ++bit) {
        if (s & (1u << bit)) {
          out[psn + bit - 3] = 1.0f;
          break;
        }
      }
    } else if (s & 0x80) {
      // Rest: counter 3, 2, 1 is RST1, RST2, RST3.
      const unsigned c = s & 7;
      if (c <= 3) out[rest - c] = 1.0f;
    } else {
      // Ordinary sleep by turns observed; a zero counter (asleep before the
      // durations began) has no position.
      one_hot(out, sleep, sleep_counter, 7);
    }
  }
  write_types(p.types(), out + types);
}

void Active::write(PKMN::ActivePokemon a, PKMN::Duration d, float *out) {
  write_stats(a.bytes, out + stats);
  write_types(a.types(), out + types);
  for (std::size_t i = 0; i < 4; ++i) out[boosts + i] = stat_multipliers[stage_index(a.boost(i))];
  for (std::size_t i = 4; i < 6; ++i) {
    out[boosts + i] = accuracy_multipliers[stage_index(a.boost(i))];
  }
  const std::uint64_t v = a.volatiles();
  for (std::size_t i = 0; i < 16; ++i) out[volatiles + i] = ((v >> volatile_bits[i]) & 1) ? 1.0f : 0.0f;
  out[state] = static_cast<float>(a.state()) / 65535.0f;
  out[substitute_hp] = static_cast<float>(a.substitute_hp()) / 177.0f;
  out[toxic_counter] = static_cast<float>(a.toxic_counter() * 0.0625);
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const unsigned n = a.move(slot);
    if (n >= 1 && n <= 164) out[moves + n] = a.pp(slot) ? 1.0f : 0.0f;
  }
  const unsigned disabled = a.disabled_slot();
  if (disabled >= 1 && disabled <= 4) {
    const unsigned n = a.move(disabled - 1);
    if (n >= 1 && n <= 164) out[moves + n] = 0.0f;
  }
  one_hot(out, confusion, d.confusion(), 5);
  one_hot(out, disable, d.disable(), 8);
  one_hot(out, attacking, d.attacking(), 3);
  one_hot(out, binding, d.binding(), 4);
}

std::int64_t Policy::choice(PKMN::Side side, std::uint8_t x) {
  const unsigned data = x >> 2;
  switch (x & 3) {
    case 1:  // move
      if (data == 0) return struggle;
      if (data > 4 || !side.has(0)) return none;
      return move(side.at(0).move(data - 1));
    case 2:  // switch to slot data, order position data - 1
      if (data < 2 || data > 6 || !side.has(data - 1)) return none;
      return species(side.at(data - 1).species());
    default:
      return 0;
  }
}

}  // namespace Encode::Battle
