#include "search/players.h"

#include <algorithm>
#include <cmath>

namespace search {

uint8_t legal_choices(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                      pkmn_choice out[MAX_ACTIONS]) {
  std::fill(out, out + MAX_ACTIONS, 0);
  return pkmn_gen1_battle_choices(&battle, player,
                                  player ? pkmn_result_p2(result) : pkmn_result_p1(result), out,
                                  MAX_ACTIONS);
}

pkmn_choice RandomPlayer::choose(const pkmn_gen1_battle &battle, pkmn_result result,
                                 pkmn_player player, Rng &rng) {
  pkmn_choice c[MAX_ACTIONS];
  const uint8_t k = legal_choices(battle, result, player, c);
  return c[rng.below(k)];
}

pkmn_choice SearchPlayer::pick(const SearchOutput &out, pkmn_player player, Rng &rng) const {
  const SearchOptions &o = search_.options();
  const double *policy =
      o.play == PlayPolicy::Nash ? out.nash_policy[player] : out.empirical_policy[player];
  const int k = out.k[player];
  if (k < 2) return out.choices[player][0];
  return out.choices[player][sample_policy(policy, k, o.temperature, rng)];
}

int sample_policy(const double *policy, int k, double temperature, Rng &rng) {
  if (temperature <= 0) return static_cast<int>(std::max_element(policy, policy + k) - policy);
  double w[MAX_ACTIONS], total = 0;
  for (int a = 0; a < k; ++a)
    total += w[a] = policy[a] > 0 ? std::pow(policy[a], 1.0 / temperature) : 0.0;
  if (!(total > 0)) return static_cast<int>(std::max_element(policy, policy + k) - policy);
  double x = rng.unit() * total;
  for (int a = 0; a < k - 1; ++a) {
    if (x < w[a]) return a;
    x -= w[a];
  }
  return k - 1;
}

void quantise_policy(const double *policy, int k, uint16_t *out) {
  double total = 0;
  for (int a = 0; a < k; ++a) total += std::max(policy[a], 0.0);
  double frac[MAX_ACTIONS];
  uint32_t sum = 0;
  for (int a = 0; a < k; ++a) {
    const double x = total > 0 ? std::max(policy[a], 0.0) / total * 65535.0 : 65535.0 / k;
    const double whole = std::floor(x);
    out[a] = static_cast<uint16_t>(whole);
    frac[a] = x - whole;
    sum += out[a];
  }
  for (uint32_t left = 65535 - sum; left > 0; --left) {
    int best = 0;
    for (int a = 1; a < k; ++a)
      if (frac[a] > frac[best]) best = a;
    ++out[best];
    frac[best] = -1;
  }
}

uint16_t quantise_value(double value) {
  const double x = std::clamp(value, 0.0, 1.0);
  return static_cast<uint16_t>(std::lround(x * 65535.0));
}

}  // namespace search
