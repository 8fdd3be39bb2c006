#include "py/encoded_frames.h"

#include <algorithm>

#include "encode/battle.h"
#include "pkmn/battle.h"
#include "pkmn/choices.h"
#include "py/replay.h"

namespace Py::Battle {

namespace Dims = Encode::Battle;

EncodedFrames::EncodedFrames(std::size_t size)
    : Target(size),
      pokemon(make_array<float>({size, 2, 6, Dims::pokemon_in_dim})),
      active(make_array<float>({size, 2, 1, Dims::active_dim})),
      hp(make_array<float>({size, 2, 6, 1})),
      choice_indices(make_array<std::int64_t>({size, 2, 9})) {
  clear();
}

void EncodedFrames::clear() {
  Target::clear();
  zero(choice_indices);
  zero(pokemon);
  zero(active);
  zero(hp);
}

EncodedFrames EncodedFrames::from_bytes(const pybind11::bytes &data, std::size_t size) {
  EncodedFrames frames(size);
  frames.uncompress_from_bytes(data);
  return frames;
}

void EncodedFrames::uncompress_from_bytes(const pybind11::bytes &data) {
  const auto record = parse_record(data, size, "from_bytes");
  replay(record, [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                     pkmn_result r, const Update &u, float s) { write_row(i, b, d, r, u, s); });
}

namespace {
float fraction(PKMN::Pokemon p) {
  const std::uint16_t max = p.stat(0);
  // A zero maximum only comes from broken bytes; keep the input finite.
  return max ? static_cast<float>(p.hp()) / static_cast<float>(max) : 0.0f;
}
}  // namespace

void EncodedFrames::write_row(std::size_t i, const pkmn_gen1_battle &battle,
                              const pkmn_gen1_chance_durations &durations, pkmn_result result,
                              const Update &update, float s) {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  Target::write(i, update, s);
  float *hp_row = take(hp) + 12 * i;
  float *pokemon_row = take(pokemon) + 12 * P * i;
  float *active_row = take(active) + 2 * A * i;
  std::int64_t *index_row = take(choice_indices) + 18 * i;

  const auto lists = PKMN::choices(battle.bytes, result);
  for (std::size_t p = 0; p < 2; ++p) {
    const PKMN::Side side = PKMN::side(battle.bytes, p);
    const PKMN::Duration duration(durations.bytes + 4 * p);
    for (std::size_t j = 0; j < 6; ++j) {
      float *vector = pokemon_row + (6 * p + j) * P;
      float *h = hp_row + 6 * p + j;
      // Order entries outside 1..6 name no party member: an empty position.
      if (!side.has(j) || side.at(j).hp() == 0) {
        *h = 0.0f;
        std::fill(vector, vector + P, 0.0f);
        if (j == 0) std::fill(active_row + A * p, active_row + A * (p + 1), 0.0f);
        continue;
      }
      const PKMN::Pokemon member = side.at(j);
      *h = fraction(member);
      if (j == 0) Encode::Battle::Active::write(side.active(), duration, active_row + A * p);
      Encode::Battle::Pokemon::write(member, duration.sleep(j), vector);
    }

    const PKMN::Choices &list = p == 0 ? lists.first : lists.second;
    std::int64_t *indices = index_row + 9 * p;
    std::fill(indices, indices + 9, Encode::Battle::Policy::none);
    // A record whose count exceeds the engine's list gets only the entries
    // that exist; the rest keep the filler.
    const std::size_t count = std::min<std::size_t>(update.players[p].k, list.size());
    for (std::size_t c = 0; c < count; ++c) indices[c] = Encode::Battle::Policy::choice(side, list[c]);
  }
}

}  // namespace Py::Battle
