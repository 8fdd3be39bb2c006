#include "py/target.h"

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

Target::Target(std::size_t size)
    : size(size),
      k(make_array<std::uint8_t>({size, 2, 1})),
      iterations(make_array<std::uint32_t>({size, 1})),
      empirical_policies(make_array<float>({size, 2, 9})),
      nash_policies(make_array<float>({size, 2, 9})),
      empirical_value(make_array<float>({size, 1})),
      nash_value(make_array<float>({size, 1})),
      score(make_array<float>({size, 1})) {}

void Target::clear() {
  zero(k);
  zero(iterations);
  zero(empirical_policies);
  zero(nash_policies);
  zero(empirical_value);
  zero(nash_value);
  zero(score);
}

void Target::write(std::size_t i, const Update &u, float s) {
  std::uint8_t *pk = take(k);
  std::uint32_t *pi = take(iterations);
  float *pe = take(empirical_policies);
  float *pn = take(nash_policies);
  float *pev = take(empirical_value);
  float *pnv = take(nash_value);

  pk[2 * i] = u.players[0].k;
  pk[2 * i + 1] = u.players[1].k;
  pi[i] = u.iterations;
  float *e = pe + 18 * i;
  float *n = pn + 18 * i;
  for (std::size_t j = 0; j < 18; ++j) e[j] = n[j] = 0.0f;
  for (std::size_t p = 0; p < 2; ++p) {
    const auto &player = u.players[p];
    // k is at most 9 in a parsed record; the bound keeps any Update in its arrays.
    const std::size_t count = player.k < 9 ? player.k : 9;
    for (std::size_t j = 0; j < count; ++j) {
      e[9 * p + j] = static_cast<float>(player.empirical_policy[j]) / 65535.0f;
      n[9 * p + j] = static_cast<float>(player.nash_policy[j]) / 65535.0f;
    }
  }
  pev[i] = static_cast<float>(u.empirical_value) / 65535.0f;
  pnv[i] = static_cast<float>(u.nash_value) / 65535.0f;
  take(score)[i] = s;
}

}  // namespace Py::Battle
