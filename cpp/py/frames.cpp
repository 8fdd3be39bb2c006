/*
 * Expands one whole battle record into rows of raw engine state beside their training targets.
 * from_bytes makes a zeroed buffer and has uncompress_from_bytes parse the record, capture the
 * arrays' memory and replay it, one row per update. Parsing and capturing come first, so a refused
 * record or array stops the work before any row is written.
 */
#include "py/frames.h"

#include <cstring>

#include "pkmn/choices.h"
#include "py/record_rows.h"

namespace Py::Battle {

Frames::Frames(std::size_t n) : Target(n), state(decltype(state)::uncleared(n)) {
  Target::clear();
  state.clear();
}

Frames Frames::from_bytes(const pybind11::bytes &data, std::size_t size) {
  Frames frames(size);
  frames.uncompress_from_bytes(data);
  return frames;
}

// Clears nothing itself: rows past the last update and unused choice places keep their earlier
// contents, which the constructor has set to zero.
void Frames::uncompress_from_bytes(const pybind11::bytes &data) {
  namespace C = Encode::Battle::Columns::Raw;
  const auto record = parse_record(data, size, "from_bytes");
  const TargetRows targets = target.rows(size).take();
  const auto rows = state.rows(size).take();
  replay(record, [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                     pkmn_result r, const Update &u, float s) {
    std::uint8_t played[2];
    Target::played_places(b.bytes, r, u, played);
    Target::write(targets, i, u, s, played);
    std::memcpy(rows.at<C::battle>(i), b.bytes, 384);
    std::memcpy(rows.at<C::durations>(i), d.bytes, 8);
    const auto lists = PKMN::choices(b.bytes, r);
    // Each player has nine places: with lists of 3 and 2 choices, places 0 to 2 and 9 to 10 are
    // written.
    std::uint8_t *row = rows.at<C::choices>(i);
    for (std::size_t j = 0; j < lists.first.size(); ++j) row[j] = lists.first[j];
    for (std::size_t j = 0; j < lists.second.size(); ++j) row[9 + j] = lists.second[j];
    *rows.at<C::result>(i) = r;
  });
}

}  // namespace Py::Battle
