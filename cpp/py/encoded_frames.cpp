#include "py/encoded_frames.h"

#include "encode/frame.h"
#include "py/record_rows.h"

namespace Py::Battle {

EncodedFrames::EncodedFrames(std::size_t n, Uncleared)
    : Target(n), frame(decltype(frame)::uncleared(n)), origin(decltype(origin)::uncleared(n)) {}

EncodedFrames::EncodedFrames(std::size_t n) : EncodedFrames(n, Uncleared{}) { clear(); }

void EncodedFrames::clear() {
  Target::clear();
  frame.clear();
  origin.clear();
}

EncodedFrames EncodedFrames::from_bytes(const pybind11::bytes &data, std::size_t size) {
  const auto record = parse_record(data, size, "from_bytes");
  // Same result as constructing (which clears) and then replaying, but each
  // byte is written once: replayed rows are overwritten whole, the rest zeroed.
  EncodedFrames frames(size, Uncleared{});
  const Rows rows = frames.rows();
  for (std::size_t i = record.updates.size(); i < size; ++i) clear_row(rows, i);
  fill(rows, record);
  return frames;
}

void EncodedFrames::fill(const Rows &rows, const Train::Battle::CompressedFrames &record) {
  replay(record, [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                     pkmn_result r, const Update &u, float s) {
    encode_row(rows, i, b, d, r, u, s, {-1, -1, static_cast<std::int64_t>(i)});
  });
}

EncodedFrames::Rows EncodedFrames::rows() { return {target.rows(size), frame.rows(size), origin.rows(size)}; }

void EncodedFrames::clear_row(const Rows &rows, std::size_t i) {
  decltype(target)::clear_row(rows.target.take(), i);
  decltype(frame)::clear_row(rows.frame.take(), i);
  decltype(origin)::clear_row(rows.origin.take(), i);
}

void EncodedFrames::encode_row(const Rows &rows, std::size_t i, const pkmn_gen1_battle &battle,
                               const pkmn_gen1_chance_durations &durations, pkmn_result result,
                               const Update &update, float s, Origin from) {
  // Every array is taken before any is written: a row is written whole or not at all.
  rows.frame.take();
  rows.origin.take();
  std::uint8_t played[2];
  Target::played_places(battle.bytes, result, update, played);
  Target::write(rows.target.take(), i, update, s, played);
  // A record whose count exceeds the engine's list gets only the entries that exist.
  const std::size_t limit[2] = {update.players[0].k, update.players[1].k};
  Encode::Battle::Frame::write(rows.frame.row(i), battle, durations, result, limit);
  std::int64_t *where = rows.origin.at<Encode::Battle::Columns::Origin::origin>(i);
  where[0] = from.file;
  where[1] = from.record;
  where[2] = from.turn;
}

}  // namespace Py::Battle
