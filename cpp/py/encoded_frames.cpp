#include "py/encoded_frames.h"

#include <algorithm>
#include <cstring>

#include "encode/frame.h"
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
                     pkmn_result r, const Update &u, float s) { encode_row(rows, i, b, d, r, u, s); });
}

EncodedFrames::Rows EncodedFrames::rows() {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  return {Target::rows(), raw(pokemon, 12 * P * size), raw(active, 2 * A * size), raw(hp, 12 * size),
          raw(choice_indices, 18 * size)};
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

void EncodedFrames::encode_row(const Rows &rows, std::size_t i, const pkmn_gen1_battle &battle,
                               const pkmn_gen1_chance_durations &durations, pkmn_result result,
                               const Update &update, float s) {
  constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;
  Target::write(rows, i, update, s);
  const Encode::Battle::Frame::Row row{rows.pokemon.take() + 12 * P * i, rows.active.take() + 2 * A * i,
                                       rows.hp.take() + 12 * i, rows.choice_indices.take() + 18 * i};
  // A record whose count exceeds the engine's list gets only the entries that exist.
  const std::size_t limit[2] = {update.players[0].k, update.players[1].k};
  Encode::Battle::Frame::write(row, battle, durations, result, limit);
}

}  // namespace Py::Battle
