// The full replay of arbitrary bytes as a record: parse, then step the
// engine through every update, encoding each state into rows of exactly the
// record's length (each array its own heap block). Rows are filled twice, by
// the whole-row writer over garbage and by the row writer over zeroes, and
// must agree bit for bit; every value must be in its range.
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "encode/battle_features.h"
#include "fuzz.h"
#include "py/encoded_frames.h"
#include "py/record_rows.h"

using Py::Battle::EncodedFrames;
namespace Dims = Encode::Battle;
namespace C = Encode::Battle::Columns;

namespace {

constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;

// The arrays of one buffer, each a plain heap block of its own.
struct Arrays {
  std::size_t n;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
  std::vector<std::size_t> sizes;  // of each block, in bytes
  EncodedFrames::Rows rows;

  template <const auto &List>
  void capture(Encode::Schema::Rows<List> &r, std::uint8_t fill) {
    r.size = n;
    for (std::size_t c = 0; c < List.size(); ++c) {
      sizes.push_back(List[c].per_row() * Encode::Schema::element_bytes(List[c].dtype) * n);
      blocks.push_back(Fuzz::block<std::uint8_t>(sizes.back(), fill));
      r.base[c] = blocks.back().get();
    }
  }

  Arrays(std::size_t n, std::uint8_t fill) : n(n) {
    capture(rows.target, fill);
    capture(rows.frame, fill);
    capture(rows.origin, fill);
  }

  template <std::size_t C>
  auto *target() const {
    return rows.target.at<C>(0);
  }
  template <std::size_t C>
  auto *frame() const {
    return rows.frame.at<C>(0);
  }
};

bool same(const Arrays &a, const Arrays &b) {
  for (std::size_t i = 0; i < a.blocks.size(); ++i) {
    if (std::memcmp(a.blocks[i].get(), b.blocks[i].get(), a.sizes[i]) != 0) return false;
  }
  return true;
}

bool fraction(float x) { return std::isfinite(x) && x >= 0.0f && x <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  auto bytes = Fuzz::copy(data, length);
  Train::Battle::CompressedFrames record;
  try {
    record.read(bytes.get(), length);
  } catch (const std::runtime_error &) {
    return 0;
  }
  const std::size_t n = record.updates.size();
  Arrays whole(n, 0xFF), rowwise(n, 0);  // 0xFF bytes are NaNs and -1s
  EncodedFrames::fill(whole.rows, record);
  const auto &rows = rowwise.rows;
  Py::Battle::replay(record,
                     [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                         pkmn_result r, const Py::Battle::Update &u, float s) {
                       EncodedFrames::write(rows, i, b, d, r, u, s, {-1, -1, static_cast<std::int64_t>(i)});
                     });

  FUZZ_REQUIRE(same(whole, rowwise));

  const float s = Py::Battle::score(record.result);
  FUZZ_REQUIRE(s == 0.0f || s == 0.5f || s == 1.0f);
  const Arrays &r = rowwise;
  const auto *score = r.target<C::Target::score>();
  const auto *iterations = r.target<C::Target::iterations>();
  const auto *empirical_value = r.target<C::Target::empirical_value>();
  const auto *nash_value = r.target<C::Target::nash_value>();
  const auto *ks = r.target<C::Target::k>();
  const auto *empirical_policies = r.target<C::Target::empirical_policies>();
  const auto *nash_policies = r.target<C::Target::nash_policies>();
  const auto *choice_indices = r.frame<C::Frame::choice_indices>();
  const auto *pokemon = r.frame<C::Frame::pokemon>();
  const auto *active = r.frame<C::Frame::active>();
  const auto *hps = r.frame<C::Frame::hp>();
  for (std::size_t i = 0; i < n; ++i) {
    const auto &u = record.updates[i];
    FUZZ_REQUIRE(score[i] == s && iterations[i] == u.iterations);
    FUZZ_REQUIRE(fraction(empirical_value[i]) && fraction(nash_value[i]));
    for (std::size_t p = 0; p < 2; ++p) {
      const std::size_t k = ks[2 * i + p];
      FUZZ_REQUIRE(k == u.players[p].k && k >= 1 && k <= 9);
      for (std::size_t j = 0; j < 9; ++j) {
        const std::size_t at = 18 * i + 9 * p + j;
        FUZZ_REQUIRE(fraction(empirical_policies[at]) && fraction(nash_policies[at]));
        if (j >= k) FUZZ_REQUIRE(empirical_policies[at] == 0.0f && nash_policies[at] == 0.0f);
        const std::int64_t c = choice_indices[at];
        FUZZ_REQUIRE(c >= 0 && c <= Dims::Policy::none);
        if (j >= k) FUZZ_REQUIRE(c == Dims::Policy::none);
      }
    }
    for (std::size_t j = 0; j < 12 * P; ++j) FUZZ_REQUIRE(std::isfinite(pokemon[12 * P * i + j]));
    for (std::size_t j = 0; j < 2 * A; ++j) FUZZ_REQUIRE(std::isfinite(active[2 * A * i + j]));
    for (std::size_t j = 0; j < 12; ++j) {
      const float hp = hps[12 * i + j];
      FUZZ_REQUIRE(std::isfinite(hp) && hp >= 0.0f);
    }
  }
  return 0;
}
