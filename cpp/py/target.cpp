#include "py/target.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "pkmn.h"

namespace Py::Battle {

float score(std::uint8_t result) {
  switch (pkmn_result_type(result)) {
    case PKMN_RESULT_WIN:
      return 1.0f;
    case PKMN_RESULT_LOSE:
      return 0.0f;
    default:
      return 0.5f;
  }
}

namespace {
typedef float Lanes __attribute__((vector_size(16)));

// out[j] = q[j] / 65535 for j < k, 0 for k <= j < 9: single-precision
// divisions, four lanes at a time.
void fractions(const std::uint16_t *q, std::size_t k, float *out) {
  float in[12] = {};
  for (std::size_t j = 0; j < 9; ++j) in[j] = j < k ? static_cast<float>(q[j]) : 0.0f;
  const Lanes d = {65535.0f, 65535.0f, 65535.0f, 65535.0f};
  for (std::size_t j = 0; j < 8; j += 4) {
    Lanes v;
    std::memcpy(&v, in + j, sizeof v);
    v /= d;
    std::memcpy(out + j, &v, sizeof v);
  }
  out[8] = in[8] / 65535.0f;
}
}  // namespace

Target::Target(std::size_t n)
    : size(n),
      k(make_array<std::uint8_t>({n, 2, 1})),
      iterations(make_array<std::uint32_t>({n, 1})),
      empirical_policies(make_array<float>({n, 2, 9})),
      nash_policies(make_array<float>({n, 2, 9})),
      empirical_value(make_array<float>({n, 1})),
      nash_value(make_array<float>({n, 1})),
      score(make_array<float>({n, 1})) {}

void Target::clear() {
  zero(k);
  zero(iterations);
  zero(empirical_policies);
  zero(nash_policies);
  zero(empirical_value);
  zero(nash_value);
  zero(score);
}

Target::Rows Target::rows() {
  return {size,
          raw(k, 2 * size),
          raw(iterations, size),
          raw(empirical_policies, 18 * size),
          raw(nash_policies, 18 * size),
          raw(empirical_value, size),
          raw(nash_value, size),
          raw(score, size)};
}

void Target::write(const Rows &rows, std::size_t i, const Update &u, float s) {
  // Callers keep i below size; a row past it would be written outside the arrays.
  if (i >= rows.size) {
    throw std::out_of_range("row " + std::to_string(i) + " is beyond the " + std::to_string(rows.size) +
                            " rows of the buffer");
  }
  std::uint8_t *pk = rows.k.take();
  std::uint32_t *pi = rows.iterations.take();
  float *pe = rows.empirical_policies.take();
  float *pn = rows.nash_policies.take();
  float *pev = rows.empirical_value.take();
  float *pnv = rows.nash_value.take();

  pk[2 * i] = u.players[0].k;
  pk[2 * i + 1] = u.players[1].k;
  pi[i] = u.iterations;
  float *e = pe + 18 * i;
  float *n = pn + 18 * i;
  for (std::size_t p = 0; p < 2; ++p) {
    const auto &player = u.players[p];
    // Every entry is written: the policy for j < k, 0 after (k is at most 9
    // in a parsed record; the mask holds for any Update).
    fractions(player.empirical_policy.data(), player.k, e + 9 * p);
    fractions(player.nash_policy.data(), player.k, n + 9 * p);
  }
  pev[i] = static_cast<float>(u.empirical_value) / 65535.0f;
  pnv[i] = static_cast<float>(u.nash_value) / 65535.0f;
  rows.score.take()[i] = s;
}

}  // namespace Py::Battle
