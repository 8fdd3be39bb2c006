#include "py/encoded_frames.h"

#include <algorithm>
#include <cstring>

#include "encode/battle_features.h"
#include "pkmn/battle_view.h"
#include "pkmn/choices.h"
#include "py/replay.h"

namespace Py::Battle {

namespace Dims = Encode::Battle;

EncodedFrames::EncodedFrames(std::size_t n, Uncleared)
    : Target(n),
      pokemon(make_array<float>({n, 2, 6, Dims::pokemon_in_dim})),
      active(make_array<float>({n, 2, 1, Dims::active_dim})),
      hp(make_array<float>({n, 2, 6, 1})),
      choice_indices(make_array<std::int64_t>({n, 2, 9})) {}

EncodedFrames::EncodedFrames(std::size_t n) : EncodedFrames(n, Uncleared{}) { clear(); }

void EncodedFrames::clear() {
  Target::clear();
  zero(choice_indices);
  zero(pokemon);
  zero(active);
  zero(hp);
}

EncodedFrames EncodedFrames::from_bytes(const pybind11::bytes &data, std::size_t size) {
  const auto record = parse_record(data, size, "from_bytes");
  // Same result as constructing (which clears) and then replaying, but each
  // byte is written once: replayed rows are overwritten whole, the rest zeroed.
  EncodedFrames frames(size, Uncleared{});
  const Rows rows = frames.rows();
  for (std::size_t i = record.updates.size(); i < size; ++i) frames.clear_row(rows, i);
  fill(rows, record);
  return frames;
}

void EncodedFrames::fill(const Rows &rows, const Train::Battle::CompressedFrames &record) {
  replay(record, [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                     pkmn_result r, const Update &u, float s) {
    encode_row(rows, i, b, d, r, u, s);
  });
}

EncodedFrames::Rows EncodedFrames::rows() {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  return {Target::rows(), raw(pokemon, 12 * P * size), raw(active, 2 * A * size),
          raw(hp, 12 * size), raw(choice_indices, 18 * size)};
}

void EncodedFrames::clear_row(const Rows &rows, std::size_t i) {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  std::fill_n(rows.k.take() + 2 * i, 2, std::uint8_t{0});
  rows.iterations.take()[i] = 0;
  std::fill_n(rows.empirical_policies.take() + 18 * i, 18, 0.0f);
  std::fill_n(rows.nash_policies.take() + 18 * i, 18, 0.0f);
  rows.empirical_value.take()[i] = 0.0f;
  rows.nash_value.take()[i] = 0.0f;
  rows.score.take()[i] = 0.0f;
  std::fill_n(rows.choice_indices.take() + 18 * i, 18, std::int64_t{0});
  std::fill_n(rows.pokemon.take() + 12 * P * i, 12 * P, 0.0f);
  std::fill_n(rows.active.take() + 2 * A * i, 2 * A, 0.0f);
  std::fill_n(rows.hp.take() + 12 * i, 12, 0.0f);
}

namespace {
void zero_floats(float *p, std::size_t n) { std::memset(p, 0, n * sizeof(float)); }

float fraction(PKMN::Pokemon p) {
  const std::uint16_t max = p.stat(0);
  // A zero maximum only comes from broken bytes; keep the input finite.
  return max ? static_cast<float>(p.hp()) / static_cast<float>(max) : 0.0f;
}
}  // namespace

void EncodedFrames::encode_row(const Rows &rows, std::size_t i, const pkmn_gen1_battle &battle,
                               const pkmn_gen1_chance_durations &durations, pkmn_result result,
                               const Update &update, float s) {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  Target::write(rows, i, update, s);
  float *hp_row = rows.hp.take() + 12 * i;
  float *pokemon_row = rows.pokemon.take() + 12 * P * i;
  float *active_row = rows.active.take() + 2 * A * i;
  std::int64_t *index_row = rows.choice_indices.take() + 18 * i;

  // One pass over the row's vectors, then only the living are written: a
  // reused buffer keeps nothing of the frame it held before.
  zero_floats(pokemon_row, 12 * P);
  zero_floats(active_row, 2 * A);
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
        continue;
      }
      const PKMN::Pokemon member = side.at(j);
      *h = fraction(member);
      if (j == 0) {
        Encode::Battle::Active::write(side.active(), duration, active_row + A * p);
      }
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
