#pragma once

#include <cstddef>

// Network dimensions shared with the Python side. The *_hidden_dim values are
// published for the model code only; nothing here reads them.
namespace Encode::Battle {
constexpr std::size_t pokemon_in_dim = 198;
constexpr std::size_t active_dim = 229;
constexpr std::size_t active_in_dim = active_dim + pokemon_in_dim;
constexpr std::size_t pokemon_hidden_dim = 128;
constexpr std::size_t pokemon_out_dim = 59;
constexpr std::size_t active_hidden_dim = 128;
constexpr std::size_t active_out_dim = 83;
constexpr std::size_t side_out_dim = active_out_dim + 5 * pokemon_out_dim + 6;
constexpr std::size_t hidden_dim = 64;
constexpr std::size_t value_hidden_dim = 32;
constexpr std::size_t policy_hidden_dim = 64;
// 164 moves then 151 species; index policy_out_dim marks an empty choice place.
constexpr std::size_t policy_out_dim = 164 + 151;

static_assert(active_in_dim == 427);
static_assert(side_out_dim == 384);
static_assert(policy_out_dim == 315);
}  // namespace Encode::Battle

namespace Encode::Build {
constexpr std::size_t build_policy_hidden_dim = 128;
constexpr std::size_t build_value_hidden_dim = 128;
// Largest candidate list of any step: the widest move pool plus the species.
constexpr std::size_t build_max_actions = 339;
}  // namespace Encode::Build
