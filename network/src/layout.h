// The layers of the network, their names in the weight file and their
// dimensions, in one table that the reader and the forward pass share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encode/dims.h"
#include "network/network.h"

namespace network::layout {

using namespace Encode::Battle;

// Output widths are padded to whole 16-float blocks, so that every kernel
// runs on full vectors; the padding weighs zero and is never copied out.
constexpr std::size_t block = 16;
constexpr std::size_t padded(std::size_t n) { return (n + block - 1) / block * block; }

struct LayerInfo {
  const char *matrix;
  const char *bias;
  std::size_t in, out;
  Weights::Layer Weights::*member;
};

constexpr std::array<LayerInfo, 9> layers{{
    {"pokemon_w1", "pokemon_b1", pokemon_in_dim, pokemon_hidden_dim, &Weights::pokemon1},
    {"pokemon_w2", "pokemon_b2", pokemon_hidden_dim, pokemon_out_dim, &Weights::pokemon2},
    {"active_w1", "active_b1", active_in_dim, active_hidden_dim, &Weights::active1},
    {"active_w2", "active_b2", active_hidden_dim, active_out_dim, &Weights::active2},
    {"trunk_w", "trunk_b", 2 * side_out_dim, hidden_dim, &Weights::trunk},
    {"value_w1", "value_b1", hidden_dim, value_hidden_dim, &Weights::value1},
    {"value_w2", "value_b2", value_hidden_dim, 1, &Weights::value2},
    {"policy_w1", "policy_b1", hidden_dim, policy_hidden_dim, &Weights::policy1},
    {"policy_w2", "policy_b2", policy_hidden_dim, policy_out_dim, &Weights::policy2},
}};

// The file's "dimensions" array (model.DIMENSIONS), in its order.
constexpr std::array<std::int64_t, 11> dimensions{pokemon_in_dim,    pokemon_hidden_dim, pokemon_out_dim,
                                                  active_in_dim,     active_hidden_dim,  active_out_dim,
                                                  side_out_dim,      hidden_dim,         value_hidden_dim,
                                                  policy_hidden_dim, policy_out_dim};

constexpr std::size_t logit_dim = policy_out_dim + 1;
constexpr std::size_t choices = 9;

}  // namespace network::layout
