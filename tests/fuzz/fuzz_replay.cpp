// The full replay of arbitrary bytes as a record: parse, then step the
// engine through every update, encoding each state into rows of exactly the
// record's length (each array its own heap block). Rows are filled twice, by
// the whole-row writer over garbage and by the row writer over zeroes, and
// must agree bit for bit; every value must be in its range.
#include <cmath>
#include <stdexcept>

#include "encode/battle_features.h"
#include "fuzz.h"
#include "py/encoded_frames.h"
#include "py/replay.h"

using Py::Battle::EncodedFrames;
namespace Dims = Encode::Battle;

namespace {

constexpr std::size_t P = Dims::pokemon_in_dim, A = Dims::active_dim;

// The arrays of one buffer, as plain heap blocks.
struct Arrays {
  std::size_t n;
  std::unique_ptr<std::uint8_t[]> k;
  std::unique_ptr<std::uint32_t[]> iterations;
  std::unique_ptr<float[]> empirical_policies, nash_policies, empirical_value, nash_value, score;
  std::unique_ptr<float[]> pokemon, active, hp;
  std::unique_ptr<std::int64_t[]> choice_indices;

  Arrays(std::size_t n, std::uint8_t fill)
      : n(n),
        k(Fuzz::block<std::uint8_t>(2 * n, fill)),
        iterations(Fuzz::block<std::uint32_t>(n, fill)),
        empirical_policies(Fuzz::block<float>(18 * n, fill)),
        nash_policies(Fuzz::block<float>(18 * n, fill)),
        empirical_value(Fuzz::block<float>(n, fill)),
        nash_value(Fuzz::block<float>(n, fill)),
        score(Fuzz::block<float>(n, fill)),
        pokemon(Fuzz::block<float>(12 * P * n, fill)),
        active(Fuzz::block<float>(2 * A * n, fill)),
        hp(Fuzz::block<float>(12 * n, fill)),
        choice_indices(Fuzz::block<std::int64_t>(18 * n, fill)) {}

  EncodedFrames::Rows rows() {
    EncodedFrames::Rows r;
    r.size = n;
    r.k = {k.get()};
    r.iterations = {iterations.get()};
    r.empirical_policies = {empirical_policies.get()};
    r.nash_policies = {nash_policies.get()};
    r.empirical_value = {empirical_value.get()};
    r.nash_value = {nash_value.get()};
    r.score = {score.get()};
    r.pokemon = {pokemon.get()};
    r.active = {active.get()};
    r.hp = {hp.get()};
    r.choice_indices = {choice_indices.get()};
    return r;
  }
};

template <typename T>
bool same(const std::unique_ptr<T[]> &a, const std::unique_ptr<T[]> &b, std::size_t n) {
  return std::memcmp(a.get(), b.get(), n * sizeof(T)) == 0;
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
  EncodedFrames::fill(whole.rows(), record);
  const auto rows = rowwise.rows();
  Py::Battle::replay(
      record,
      [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d, pkmn_result r,
          const Py::Battle::Update &u, float s) { EncodedFrames::write(rows, i, b, d, r, u, s); });

  FUZZ_REQUIRE(same(whole.k, rowwise.k, 2 * n));
  FUZZ_REQUIRE(same(whole.iterations, rowwise.iterations, n));
  FUZZ_REQUIRE(same(whole.empirical_policies, rowwise.empirical_policies, 18 * n));
  FUZZ_REQUIRE(same(whole.nash_policies, rowwise.nash_policies, 18 * n));
  FUZZ_REQUIRE(same(whole.empirical_value, rowwise.empirical_value, n));
  FUZZ_REQUIRE(same(whole.nash_value, rowwise.nash_value, n));
  FUZZ_REQUIRE(same(whole.score, rowwise.score, n));
  FUZZ_REQUIRE(same(whole.pokemon, rowwise.pokemon, 12 * P * n));
  FUZZ_REQUIRE(same(whole.active, rowwise.active, 2 * A * n));
  FUZZ_REQUIRE(same(whole.hp, rowwise.hp, 12 * n));
  FUZZ_REQUIRE(same(whole.choice_indices, rowwise.choice_indices, 18 * n));

  const float s = Py::Battle::score(record.result);
  FUZZ_REQUIRE(s == 0.0f || s == 0.5f || s == 1.0f);
  const Arrays &a = rowwise;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &u = record.updates[i];
    FUZZ_REQUIRE(a.score[i] == s && a.iterations[i] == u.iterations);
    FUZZ_REQUIRE(fraction(a.empirical_value[i]) && fraction(a.nash_value[i]));
    for (std::size_t p = 0; p < 2; ++p) {
      const std::size_t k = a.k[2 * i + p];
      FUZZ_REQUIRE(k == u.players[p].k && k >= 1 && k <= 9);
      for (std::size_t j = 0; j < 9; ++j) {
        const std::size_t at = 18 * i + 9 * p + j;
        FUZZ_REQUIRE(fraction(a.empirical_policies[at]) && fraction(a.nash_policies[at]));
        if (j >= k) FUZZ_REQUIRE(a.empirical_policies[at] == 0.0f && a.nash_policies[at] == 0.0f);
        const std::int64_t c = a.choice_indices[at];
        FUZZ_REQUIRE(c >= 0 && c <= Dims::Policy::none);
        if (j >= k) FUZZ_REQUIRE(c == Dims::Policy::none);
      }
    }
    for (std::size_t j = 0; j < 12 * P; ++j) FUZZ_REQUIRE(std::isfinite(a.pokemon[12 * P * i + j]));
    for (std::size_t j = 0; j < 2 * A; ++j) FUZZ_REQUIRE(std::isfinite(a.active[2 * A * i + j]));
    for (std::size_t j = 0; j < 12; ++j) {
      const float hp = a.hp[12 * i + j];
      FUZZ_REQUIRE(std::isfinite(hp) && hp >= 0.0f);
    }
  }
  return 0;
}
