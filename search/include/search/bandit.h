// The per-player bandits of the tree search: one per player per node, over
// that player's legal choices, rewarded with that player's score in [0, 1].
// Both selectors are known to make the average of their strategies converge
// to a Nash equilibrium of the game they are played on.
//
//   Exp3: weights exp(eta * G_a), G_a the importance-weighted sum of the
//         rewards of action a, eta = EXP3_RATE * gamma / k.
//   Regret matching: strategy proportional to the positive part of the
//         cumulative regrets, estimated from the sampled reward.
// Either strategy is mixed with gamma of the uniform one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "search/matrix_game.h"
#include "search/rng.h"

namespace search {

enum class Selector : uint8_t { Exp3, RegretMatching };

// The search rewards its bandits with advantages over a node's mean value,
// which rarely span more than a tenth of [0, 1]; Exp3's textbook rate
// (for rewards spanning all of it) would barely move in 1,000 iterations.
constexpr float EXP3_RATE = 10.0f;

// e^x for x <= 0, within 1e-4 of it relative (down to -87): 2^(x log2 e)
// as a power of two times a polynomial for the fraction, inline where the
// library's expf is a call per choice per bandit per step.
inline float fast_exp_nonpositive(float x) {
  const float t = std::max(x, -87.0f) * 1.44269504f;
  int whole = static_cast<int>(t);
  whole -= t < static_cast<float>(whole);
  const float f = t - static_cast<float>(whole);
  const float two_f =
      1.0f + f * (0.693147182f +
                  f * (0.240226507f + f * (0.0555041087f + f * (0.00961812911f + f * 0.00133335581f))));
  int32_t bits;
  std::memcpy(&bits, &two_f, 4);
  bits += whole * (1 << 23);
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

// gamma: the share of uniform exploration. fast: Exp3's weights through
// fast_exp_nonpositive (search-v1 keeps the library's, bit for bit).
inline void bandit_strategy(Selector selector, const float *stat, int k, float gamma, float *p,
                            bool fast = false) {
  const float uniform = gamma / static_cast<float>(k);
  float total = 0;
  if (selector == Selector::Exp3) {
    float top = stat[0];
    for (int a = 1; a < k; ++a) top = std::max(top, stat[a]);
    const float eta = EXP3_RATE * uniform;
    if (fast) {
      for (int a = 0; a < k; ++a) total += p[a] = fast_exp_nonpositive(eta * (stat[a] - top));
    } else {
      for (int a = 0; a < k; ++a) total += p[a] = std::exp(eta * (stat[a] - top));
    }
  } else {
    for (int a = 0; a < k; ++a) total += p[a] = std::max(stat[a], 0.0f);
    if (total <= 0) {
      for (int a = 0; a < k; ++a) p[a] = 1.0f;
      total = static_cast<float>(k);
    }
  }
  const float scale = (1.0f - gamma) / total;
  for (int a = 0; a < k; ++a) p[a] = p[a] * scale + uniform;
}

// An action drawn from p (k entries summing to about 1).
inline int bandit_sample(const float *p, int k, Rng &rng) {
  float x = static_cast<float>(rng.unit());
  for (int a = 0; a < k - 1; ++a) {
    if (x < p[a]) return a;
    x -= p[a];
  }
  return k - 1;
}

// Credits reward (in [0, 1]) to `chosen`, drawn with probability p_chosen.
inline void bandit_update(Selector selector, float *stat, int k, int chosen, float p_chosen, float reward) {
  const float estimate = reward / p_chosen;
  if (selector == Selector::Exp3) {
    stat[chosen] += estimate;
  } else {
    for (int a = 0; a < k; ++a) stat[a] -= reward;
    stat[chosen] += estimate;
  }
}

}  // namespace search
