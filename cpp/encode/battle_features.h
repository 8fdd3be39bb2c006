#pragma once

// Pokémon and Active encoders: engine bytes to the float vectors whose
// positions the label tables name. Both write only the positions they name
// and expect a zeroed vector; neither allocates.

#include <cstddef>
#include <cstdint>

#include "encode/dims.h"
#include "pkmn/battle_view.h"

namespace Encode::Battle {

namespace Pokemon {
constexpr std::size_t stats = 0;
constexpr std::size_t moves = 4;    // + move number 1-164
constexpr std::size_t psn = 169;    // then BRN, FRZ, PAR
constexpr std::size_t sleep = 172;  // + turns slept 1-7
constexpr std::size_t rest = 183;   // - Rest's counter 1-3
constexpr std::size_t types = 183;  // + type number 0-14

// One party record; sleep is the 3-bit counter of its order position from
// its player's duration word. Writes into out[0..197].
void write(PKMN::Pokemon pokemon, std::uint8_t sleep, float *out);
}  // namespace Pokemon

namespace Active {
constexpr std::size_t stats = 0;
constexpr std::size_t types = 5;
constexpr std::size_t boosts = 20;
constexpr std::size_t volatiles = 26;
constexpr std::size_t state = 42;
constexpr std::size_t substitute_hp = 43;
constexpr std::size_t toxic_counter = 44;
constexpr std::size_t moves = 44;       // + move number 1-164
constexpr std::size_t confusion = 208;  // + counter 1-5
constexpr std::size_t disable = 213;    // + counter 1-8
constexpr std::size_t attacking = 221;  // + counter 1-3
constexpr std::size_t binding = 224;    // + counter 1-4

// The active record with its player's duration word. Writes into out[0..228].
void write(PKMN::ActivePokemon active, PKMN::Duration duration, float *out);
}  // namespace Active

namespace Policy {
constexpr std::int64_t none = policy_out_dim;  // 315: a choice place with no choice
// Struggle (move data 0) has no slot and no index of its own; it shares
// Pound's, the move closest to it (typeless-in-effect Normal contact hit),
// and never meets a real move choice in the same list since the engine
// offers Struggle only when no move is usable.
constexpr std::int64_t struggle = 0;

// Move n (1-164) is n - 1; 0 or anything else is 0.
inline std::int64_t move(unsigned n) { return n >= 1 && n <= 164 ? n - 1 : 0; }
// Species s (1-151) is 163 + s; a species outside that range has no index.
inline std::int64_t species(unsigned s) { return s >= 1 && s <= 151 ? 163 + s : none; }

// The index of choice byte x for side s. Moves name the move in that slot
// of the active Pokémon's party record; switches name the species brought
// in; pass is 0. A choice that names nothing (a slot beyond the moves or the
// bench, an empty position) gets none.
std::int64_t choice(PKMN::Side side, std::uint8_t x);
}  // namespace Policy

}  // namespace Encode::Battle
