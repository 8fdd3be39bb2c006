#include "py/target.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "pkmn.h"
#include "pkmn/choices.h"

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

Target::Target(std::size_t n) : size(n), target(decltype(target)::uncleared(n)) {}

void Target::played_places(const std::uint8_t *battle, std::uint8_t result, const Update &u,
                           std::uint8_t played[2]) {
  const auto lists = PKMN::choices(battle, result);
  const PKMN::Choices *list[2] = {&lists.first, &lists.second};
  for (std::size_t p = 0; p < 2; ++p) {
    played[p] = 255;
    for (std::size_t j = 0; j < list[p]->size(); ++j) {
      if ((*list[p])[j] == u.players[p].choice) {
        played[p] = static_cast<std::uint8_t>(j);
        break;
      }
    }
  }
}

void Target::write(const TargetRows &rows, std::size_t i, const Update &u, float s,
                   const std::uint8_t played[2]) {
  namespace T = Encode::Battle::Columns::Target;
  // Callers keep i below size; a row past it would be written outside the arrays.
  if (i >= rows.size) {
    throw std::out_of_range("row " + std::to_string(i) + " is beyond the " + std::to_string(rows.size) +
                            " rows of the buffer");
  }
  std::uint8_t *k = rows.at<T::k>(i);
  k[0] = u.players[0].k;
  k[1] = u.players[1].k;
  *rows.at<T::iterations>(i) = u.iterations;
  float *e = rows.at<T::empirical_policies>(i);
  float *n = rows.at<T::nash_policies>(i);
  for (std::size_t p = 0; p < 2; ++p) {
    const auto &player = u.players[p];
    // Every entry is written: the policy for j < k, 0 after (k is at most 9
    // in a parsed record; the mask holds for any Update).
    fractions(player.empirical_policy.data(), player.k, e + 9 * p);
    fractions(player.nash_policy.data(), player.k, n + 9 * p);
  }
  *rows.at<T::empirical_value>(i) = static_cast<float>(u.empirical_value) / 65535.0f;
  *rows.at<T::nash_value>(i) = static_cast<float>(u.nash_value) / 65535.0f;
  *rows.at<T::score>(i) = s;
  std::uint8_t *place = rows.at<T::played>(i);
  bool *mask = rows.at<T::mask>(i);
  for (std::size_t p = 0; p < 2; ++p) {
    place[p] = played[p];
    for (std::size_t j = 0; j < 9; ++j) mask[9 * p + j] = j < u.players[p].k;
  }
}

}  // namespace Py::Battle
