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

#include "search/matrix_game.h"
#include "search/rng.h"

namespace search {

enum class Selector : uint8_t { Exp3, RegretMatching };

// The search rewards its bandits with advantages over a node's mean value,
// which rarely span more than a tenth of [0, 1]; Exp3's textbook rate
// (for rewards spanning all of it) would barely move in 1,000 iterations.
constexpr float EXP3_RATE = 10.0f;

// gamma: the share of uniform exploration.
inline void bandit_strategy(Selector selector, const float *stat, int k, float gamma, float *p) {
  const float uniform = gamma / static_cast<float>(k);
  float total = 0;
  if (selector == Selector::Exp3) {
    float top = stat[0];
    for (int a = 1; a < k; ++a) top = std::max(top, stat[a]);
    const float eta = EXP3_RATE * uniform;
    for (int a = 0; a < k; ++a) total += p[a] = std::exp(eta * (stat[a] - top));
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

// Starts a fresh bandit (stat all zero) so that its first strategy leans to
// `prior` (k entries summing to about 1) with strength `weight`: Exp3's
// weights become prior^weight, regret matching's regrets weight x k x prior.
// At weight 1 either start is worth a few dozen of the node's rewards
// (advantages of about 0.05), so the bandit's own statistics outweigh it as
// the node is visited.
inline void bandit_prior(Selector selector, const float *prior, int k, float gamma, float weight,
                         float *stat) {
  constexpr float least = 1e-3f;  // keeps a choice the prior all but rules out reachable
  if (selector == Selector::Exp3) {
    const float eta = EXP3_RATE * gamma / static_cast<float>(k);
    for (int a = 0; a < k; ++a) stat[a] = weight * std::log(std::max(prior[a], least)) / eta;
  } else {
    for (int a = 0; a < k; ++a) stat[a] = weight * static_cast<float>(k) * std::max(prior[a], least);
  }
}

// bandit_prior for the prior softmax(logit), without the exp and log an
// Exp3 start would take back (its weights are logit x weight up to a
// shift); choices more than -log(1e-3) below the top are held there, as
// bandit_prior holds them at 1e-3.
inline void bandit_prior_logits(Selector selector, const float *logit, int k, float gamma, float weight,
                                float *stat) {
  float top = logit[0];
  for (int a = 1; a < k; ++a) top = std::max(top, logit[a]);
  if (selector == Selector::Exp3) {
    const float eta = EXP3_RATE * gamma / static_cast<float>(k);
    const float least = std::log(1e-3f);
    for (int a = 0; a < k; ++a) stat[a] = weight * std::max(logit[a] - top, least) / eta;
  } else {
    float prior[MAX_ACTIONS], total = 0;
    for (int a = 0; a < k; ++a) total += prior[a] = std::exp(logit[a] - top);
    for (int a = 0; a < k; ++a) prior[a] /= total;
    bandit_prior(selector, prior, k, gamma, weight, stat);
  }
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
