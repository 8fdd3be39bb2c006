#pragma once

// Network-ready frames: per turn and player the Active vector of the active
// Pokémon, the Pokémon vector and HP fraction of each order position, and the
// policy index of each legal choice, beside the turn's training targets.
//
// Rows are filled by from_bytes (a whole record) or by the sampler's workers
// through write (one claimed row each). write touches only its row's array
// memory and calls no Python, so workers may write disjoint rows at once.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

#include "encode/frame_schema.h"
#include "pkmn.h"
#include "py/columns.h"
#include "py/target.h"
#include "sampling/drawn.h"

namespace Py::Battle {

using FrameRows = Encode::Schema::Rows<Encode::Battle::Columns::frame>;
using OriginRows = Encode::Schema::Rows<Encode::Battle::Columns::origin>;

using Sampling::Origin;

struct ZODIZADIVE_HIDDEN EncodedFrames : Target {
  Columns<Encode::Battle::Columns::frame> frame;
  Columns<Encode::Battle::Columns::origin> origin;

  explicit EncodedFrames(std::size_t size);

  // Zeroes every array, the targets first (choice_indices to 0, not the
  // filler index), the origin last.
  void clear();

  // A new buffer of size rows filled from one whole record. Raises
  // RuntimeError for a malformed record or one with more updates than size.
  static EncodedFrames from_bytes(const pybind11::bytes &data, std::size_t size);

  // Row index from the state before a turn, the result byte in force, the
  // turn's update, the record score and where it came from. Every position of the row is
  // written, so it need not be clear beforehand; a row at or past size
  // raises std::out_of_range before anything is written.
  template <typename Index>
  void write(Index index, const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
             pkmn_result result, const Update &update, float record_score, Origin from = {}) {
    write(rows(), index, battle, durations, result, update, record_score, from);
  }

  // The arrays' memory captured on the calling thread: worker threads write
  // through it without touching any Python object.
  struct Rows {
    TargetRows target;
    FrameRows frame;
    OriginRows origin;
    std::size_t size() const { return target.size; }
  };
  Rows rows();

  template <typename Index>
  static void write(const Rows &rows, Index index, const pkmn_gen1_battle &battle,
                    const pkmn_gen1_chance_durations &durations, pkmn_result result, const Update &update,
                    float score, Origin from = {}) {
    encode_row(rows, static_cast<std::size_t>(index), battle, durations, result, update, score, from);
  }

  // The sampler's row writer over captured rows (which must outlive it).
  static auto writer(const Rows &rows) {
    return [&rows](std::uint64_t row, const Sampling::Drawn &d) {
      write(rows, row, d.battle, d.durations, d.result, d.update, score(d.outcome), d.origin);
    };
  }

  // Zeroes row i of every array.
  static void clear_row(const Rows &rows, std::size_t i);

  // Replays a parsed record into rows 0 to its update count, each
  // overwritten whole (the rows need not be clear). Touches no Python
  // object; the record must fit the rows.
  static void fill(const Rows &rows, const Train::Battle::CompressedFrames &record);

 private:
  // write: the row's vectors are zeroed in one pass, then only the living
  // Pokémon's are encoded (each sets only some of its positions).
  static void encode_row(const Rows &rows, std::size_t i, const pkmn_gen1_battle &battle,
                         const pkmn_gen1_chance_durations &durations, pkmn_result result,
                         const Update &update, float score, Origin from);
  // Arrays allocated but not yet zeroed; from_bytes zeroes each row as it
  // goes, so the row is still in cache when the encoders write into it.
  struct Uncleared {};
  EncodedFrames(std::size_t size, Uncleared);
};

}  // namespace Py::Battle
