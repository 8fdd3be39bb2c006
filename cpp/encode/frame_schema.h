#pragma once

// The frame buffers' arrays, one entry each: name, element type, the shape of
// one row and what it holds. The buffers allocate, clear, capture, check and
// register their arrays by walking these lists, and the module publishes
// them, so an array is added here, filled by its encoder, and nowhere else.
//
//   columns (here) --> Py::Columns: allocation, clear, capture, docstrings, registration
//                  --> Rows/Row: typed pointers for the writers (no Python)
//                  --> zodizadive.target_arrays / encoded_arrays --> Batch, tests

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "encode/dims.h"

namespace Encode::Schema {

enum class Dtype : std::uint8_t { u8, u32, i64, f32, boolean };

template <Dtype>
struct Element;
template <>
struct Element<Dtype::u8> {
  using type = std::uint8_t;
};
template <>
struct Element<Dtype::u32> {
  using type = std::uint32_t;
};
template <>
struct Element<Dtype::i64> {
  using type = std::int64_t;
};
template <>
struct Element<Dtype::f32> {
  using type = float;
};
template <>
struct Element<Dtype::boolean> {
  using type = bool;
};

constexpr std::size_t element_bytes(Dtype d) {
  switch (d) {
    case Dtype::u8:
    case Dtype::boolean:
      return 1;
    case Dtype::u32:
    case Dtype::f32:
      return 4;
    case Dtype::i64:
      return 8;
  }
  return 0;
}

struct Column {
  std::string_view name;
  Dtype dtype;
  std::array<std::size_t, 3> shape;  // of one row; the first rank entries count
  std::size_t rank;
  std::string_view doc;  // the docstring after its "[size, ...]: " shape

  constexpr std::size_t per_row() const {
    std::size_t n = 1;
    for (std::size_t d = 0; d < rank; ++d) n *= shape[d];
    return n;
  }
};

// Typed pointers to one row of every array of a list, for the encoders.
template <const auto &Columns>
struct Row {
  std::array<void *, Columns.size()> base{};

  template <std::size_t C>
  auto *at() const {
    return static_cast<typename Element<Columns[C].dtype>::type *>(base[C]);
  }
};

// Every array of a list, captured row-major with the leading dimension the
// row. error names the first array that cannot be written (failed is its
// place), and take refuses the view then: no writer reaches such an array.
template <const auto &Columns>
struct Rows {
  std::size_t size = 0;
  std::array<void *, Columns.size()> base{};
  const char *error = nullptr;
  std::size_t failed = 0;

  const Rows &take() const {
    if (error) throw std::domain_error(error);
    return *this;
  }

  template <std::size_t C>
  auto *at(std::size_t i) const {
    return static_cast<typename Element<Columns[C].dtype>::type *>(base[C]) + Columns[C].per_row() * i;
  }

  Row<Columns> row(std::size_t i) const {
    Row<Columns> r;
    for (std::size_t c = 0; c < Columns.size(); ++c) {
      const std::size_t bytes = Columns[c].per_row() * element_bytes(Columns[c].dtype);
      r.base[c] = static_cast<unsigned char *>(base[c]) + bytes * i;
    }
    return r;
  }
};

// The place of the array called name in a list; an unknown name does not compile.
template <std::size_t N>
consteval std::size_t find(const std::array<Column, N> &columns, std::string_view name) {
  for (std::size_t c = 0; c < N; ++c) {
    if (columns[c].name == name) return c;
  }
  throw std::logic_error("no array of that name in the list");
}

}  // namespace Encode::Schema

namespace Encode::Battle::Columns {

using Schema::Column;
using Schema::Dtype;

// The training targets of a turn, from its record update: both frame buffers hold them.
inline constexpr auto targets = std::to_array<Column>({
    {"k", Dtype::u8, {2, 1}, 2, "number of legal choices of each player."},
    {"iterations", Dtype::u32, {1}, 1, "search iterations behind the turn."},
    {"empirical_policies", Dtype::f32, {2, 9}, 2, "each player's empirical policy over its legal choices."},
    {"nash_policies", Dtype::f32, {2, 9}, 2, "each player's Nash policy over its legal choices."},
    {"empirical_value", Dtype::f32, {1}, 1, "the search's empirical value of the position."},
    {"nash_value", Dtype::f32, {1}, 1, "the search's Nash value of the position."},
    {"score", Dtype::f32, {1}, 1, "final score of the battle: 1.0 won, 0.0 lost, 0.5 otherwise."},
    {"played",
     Dtype::u8,
     {2},
     1,
     "place in its legal-choice list of the choice each player played\nthis turn (255 if the record's "
     "choice is not in the list)."},
    {"mask", Dtype::boolean, {2, 9}, 2, "which places hold a legal choice (place < k), as the stepper's."},
});

// The encoded frame, written by Frame::write: EncodedBattleFrames, the
// stepper's batch and a live battle's encode all hold it.
inline constexpr auto frame = std::to_array<Column>({
    {"pokemon",
     Dtype::f32,
     {2, 6, pokemon_in_dim},
     3,
     "Pokemon vector of each order position (0 is the\nactive one)."},
    {"active", Dtype::f32, {2, 1, active_dim}, 3, "Active vector of each player's active Pokemon."},
    {"hp", Dtype::f32, {2, 6, 1}, 3, "HP fraction of each order position."},
    {"choice_indices", Dtype::i64, {2, 9}, 2, "policy index of each legal choice; 315 past the last one."},
});

// The replayed engine state, as BattleFrames holds it.
inline constexpr auto raw = std::to_array<Column>({
    {"battle", Dtype::u8, {384}, 1, "the engine's battle bytes before the turn."},
    {"durations", Dtype::u8, {8}, 1, "the engine's chance durations before the turn."},
    {"result", Dtype::u8, {1}, 1, "the result byte in force before the turn."},
    {"choices", Dtype::u8, {2, 9}, 2, "each player's legal choice bytes."},
});

// Where a row came from, so that it can be joined back to its record: the
// samplers write it; it stays out of the targets, which BattleFrames holds too.
inline constexpr auto origin = std::to_array<Column>({
    {"origin",
     Dtype::i64,
     {3},
     1,
     "where the row came from: (file, record, turn), the file's place in\nthe indexer's paths(), the "
     "record's "
     "place in get(path) and the turn\n(the row of from_bytes); from_bytes writes -1 for file and record."},
});

// The places the writers fill by name.
namespace Target {
using Schema::find;
inline constexpr std::size_t k = find(targets, "k"), iterations = find(targets, "iterations"),
                             empirical_policies = find(targets, "empirical_policies"),
                             nash_policies = find(targets, "nash_policies"),
                             empirical_value = find(targets, "empirical_value"),
                             nash_value = find(targets, "nash_value"), score = find(targets, "score"),
                             played = find(targets, "played"), mask = find(targets, "mask");
}  // namespace Target
namespace Frame {
inline constexpr std::size_t pokemon = Schema::find(frame, "pokemon"), active = Schema::find(frame, "active"),
                             hp = Schema::find(frame, "hp"),
                             choice_indices = Schema::find(frame, "choice_indices");
}  // namespace Frame
namespace Origin {
inline constexpr std::size_t origin = Schema::find(Columns::origin, "origin");
}  // namespace Origin
namespace Raw {
inline constexpr std::size_t battle = Schema::find(raw, "battle"), durations = Schema::find(raw, "durations"),
                             result = Schema::find(raw, "result"), choices = Schema::find(raw, "choices");
}  // namespace Raw

}  // namespace Encode::Battle::Columns
