/*
 * Holds the players that pick a choice for a position, and the damage heuristic and policy helpers
 * they share with the search. greedy_scores rates each legal choice; greedy_index takes the best
 * of them, while greedy_shares, greedy_logits and greedy_prior turn the same scores step by step
 * into a probability distribution. SearchPlayer draws from a finished search's policy through
 * sample_policy. The last two functions pack policies and values into 16-bit integers.
 */
#include "search/players.h"

#include <algorithm>
#include <cmath>

#include "pkmn_gen1_builder.h"
#include "pkmn_gen1_data.h"

namespace search {

namespace {

constexpr size_t SIDE = PKMN_GEN1_SIDE_SIZE, ACTIVE = PKMN_GEN1_SIDE_ACTIVE, ORDER = PKMN_GEN1_SIDE_ORDER;

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// A choice byte has its kind in the low two bits and a move slot or party position above them. A
// score of -1 marks what greedy play does not rate: a pass, an unknown move, or a switch while
// some move is legal.
void greedy_scores(const pkmn_gen1_battle &b, int player, const pkmn_choice *choices, uint32_t k,
                   int64_t *scores) {
  const uint8_t *side = b.bytes + player * SIDE;
  const uint8_t *foe = b.bytes + (1 - player) * SIDE + ACTIVE;
  const uint8_t own_types = side[ACTIVE + PKMN_GEN1_ACTIVE_TYPES], foe_types = foe[PKMN_GEN1_ACTIVE_TYPES];
  bool any_move = false;
  for (uint32_t i = 0; i < k; ++i) any_move |= (choices[i] & 3) == PKMN_CHOICE_MOVE;
  for (uint32_t i = 0; i < k; ++i) {
    const uint8_t c = choices[i];
    int64_t score = -1;
    if ((c & 3) == PKMN_CHOICE_MOVE) {
      const uint8_t slot = c >> 2;
      // Slots count from 1; slot 0 means no move can be selected and Struggle is used.
      const uint8_t move = slot ? side[ACTIVE + PKMN_GEN1_ACTIVE_MOVES + 2 * (slot - 1)] : PKMN_GEN1_STRUGGLE;
      pkmn_gen1_move_data m;
      if (pkmn_gen1_move_data_get(move, &m)) {
        // Whole-number arithmetic in units of power times percent accuracy. Power 100 at 85% with
        // the same-type bonus and a doubled matchup gives 8500, 12750, then 25500.
        score = static_cast<int64_t>(m.power) * (m.accuracy ? m.accuracy : 100);
        if (m.type == (own_types & 15) || m.type == (own_types >> 4)) score = score * 3 / 2;
        score = score * pkmn_gen1_type_effectiveness(m.type, foe_types & 15) / 10;
        if ((foe_types >> 4) != (foe_types & 15))
          score = score * pkmn_gen1_type_effectiveness(m.type, foe_types >> 4) / 10;
      }
    } else if ((c & 3) == PKMN_CHOICE_SWITCH && !any_move) {
      // Position 0 wraps to 255 here, and anything beyond the party falls back to the first order
      // entry, so the read stays inside the order bytes.
      const uint8_t pos = (c >> 2) - 1, idx = side[ORDER + (pos < 6 ? pos : 0)];
      if (idx >= 1 && idx <= 6) {
        const uint8_t *p = side + (idx - 1) * PKMN_GEN1_POKEMON_SIZE;
        const uint16_t max = get16(p + PKMN_GEN1_POKEMON_STATS);
        // Replacements are ranked by HP left in thousandths: 150 of 200 scores 750.
        score = static_cast<int64_t>(get16(p + PKMN_GEN1_POKEMON_HP)) * 1000 / (max ? max : 1);
      }
    }
    scores[i] = score;
  }
}

// The first of equal scores wins, and rng is used only when no score is positive. k must be at
// least 1.
uint32_t greedy_index(const pkmn_gen1_battle &b, int player, const pkmn_choice *choices, uint32_t k,
                      Rng &rng) {
  int64_t scores[MAX_ACTIONS];
  greedy_scores(b, player, choices, k, scores);
  int64_t best = -1;
  uint32_t pick = 0;
  for (uint32_t i = 0; i < k; ++i)
    if (scores[i] > best) best = scores[i], pick = i;
  // Nothing that does damage: any choice, so two greedy players cannot stall.
  return best > 0 ? pick : rng.below(k);
}

// Scales scores so that the best is 1. If none is positive, every share is 0 and the result is
// false.
bool greedy_shares(const pkmn_gen1_battle &b, int player, const pkmn_choice *choices, uint32_t k,
                   float *share) {
  int64_t scores[MAX_ACTIONS];
  greedy_scores(b, player, choices, k, scores);
  int64_t best = 0;
  for (uint32_t i = 0; i < k; ++i) best = std::max(best, scores[i]);
  for (uint32_t i = 0; i < k; ++i)
    share[i] = best > 0 && scores[i] > 0 ? static_cast<float>(scores[i]) / static_cast<float>(best) : 0.0f;
  return best > 0;
}

bool greedy_logits(const pkmn_gen1_battle &b, int player, const pkmn_choice *choices, uint32_t k,
                   float *logit) {
  const bool any = greedy_shares(b, player, choices, k, logit);
  for (uint32_t i = 0; i < k; ++i) logit[i] /= GREEDY_PRIOR_TEMPERATURE;
  return any;
}

// A softmax done in place. The result of greedy_logits can be ignored: when it is false all logits
// are 0 and each choice gets 1/k.
void greedy_prior(const pkmn_gen1_battle &b, int player, const pkmn_choice *choices, uint32_t k,
                  float *prior) {
  greedy_logits(b, player, choices, k, prior);
  float total = 0;
  for (uint32_t i = 0; i < k; ++i) total += prior[i] = std::exp(prior[i]);
  for (uint32_t i = 0; i < k; ++i) prior[i] /= total;
}

uint8_t legal_choices(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                      pkmn_choice out[MAX_ACTIONS]) {
  std::fill(out, out + MAX_ACTIONS, 0);
  return pkmn_gen1_battle_choices(&battle, player, player ? pkmn_result_p2(result) : pkmn_result_p1(result),
                                  out, MAX_ACTIONS);
}

pkmn_choice RandomPlayer::choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                                 Rng &rng) {
  pkmn_choice c[MAX_ACTIONS];
  const uint8_t k = legal_choices(battle, result, player, c);
  return c[rng.below(k)];
}

pkmn_choice GreedyPlayer::choose(const pkmn_gen1_battle &battle, pkmn_result result, pkmn_player player,
                                 Rng &rng) {
  pkmn_choice c[MAX_ACTIONS];
  const uint8_t k = legal_choices(battle, result, player, c);
  return c[greedy_index(battle, player, c, k, rng)];
}

pkmn_choice SearchPlayer::pick(const SearchOutput &out, pkmn_player player, Rng &rng) const {
  const SearchOptions &o = search_.options();
  const double *policy = o.play == PlayPolicy::Nash ? out.nash_policy[player] : out.empirical_policy[player];
  const int k = out.k[player];
  // A forced choice returns before sampling, so it uses no random number.
  if (k < 2) return out.choices[player][0];
  return out.choices[player][sample_policy(policy, k, o.temperature, rng)];
}

std::unique_ptr<Player> make_player(std::string_view kind, const SearchOptions &options) {
  if (kind == "random") return std::make_unique<RandomPlayer>();
  if (kind == "greedy") return std::make_unique<GreedyPlayer>();
  if (kind == "search") return std::make_unique<SearchPlayer>(options);
  return nullptr;
}

// Raises each probability to 1/temperature and draws in proportion. At 0.5, a policy of 0.8 and
// 0.2 becomes weights 0.64 and 0.04, about 94% to 6%. Zero or below takes the likeliest, the first
// among equals.
int sample_policy(const double *policy, int k, double temperature, Rng &rng) {
  if (temperature <= 0) return static_cast<int>(std::max_element(policy, policy + k) - policy);
  double w[MAX_ACTIONS], total = 0;
  for (int a = 0; a < k; ++a) total += w[a] = policy[a] > 0 ? std::pow(policy[a], 1.0 / temperature) : 0.0;
  // At a very low temperature every power can underflow to 0; the likeliest choice is then taken.
  // The negated test also catches a total that is not a number.
  if (!(total > 0)) return static_cast<int>(std::max_element(policy, policy + k) - policy);
  double x = rng.unit() * total;
  for (int a = 0; a < k - 1; ++a) {
    if (x < w[a]) return a;
    x -= w[a];
  }
  return k - 1;
}

// Rounds down, then hands the missing units to the largest fractions so that the integers add up
// to 65535. Two equal choices are 32767.5 each: both become 32767 and the first gets the spare
// unit. Negative entries count as 0, and a policy with no positive entry becomes uniform.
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
    // Takes this entry out of the running, so the next unit goes to another choice.
    frac[best] = -1;
  }
}

uint16_t quantise_value(double value) {
  const double x = std::clamp(value, 0.0, 1.0);
  return static_cast<uint16_t>(std::lround(x * 65535.0));
}

}  // namespace search
