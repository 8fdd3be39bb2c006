#pragma once

// Preallocated holder for a batch of network outputs. Python writes and
// reads the arrays; the module only allocates and clears them.

#include <cstddef>

#include "encode/dims.h"
#include "py/array.h"

namespace Py::Battle {

struct ZODIZADIVE_HIDDEN OutputBuffer {
  std::size_t size;
  std::size_t pokemon_out_dim;
  std::size_t active_out_dim;
  std::size_t side_dim;         // active_out_dim + 5 * pokemon_out_dim + 6
  Array<float> pokemon;         // [size, 2, 5, pokemon_out_dim]
  Array<float> active_pokemon;  // [size, 2, 1, active_out_dim]
  Array<float> sides;           // [size, 2, 1, side_dim]
  Array<float> value;           // [size, 1]
  Array<float> logit;           // [size, 2, policy_out_dim + 1]
  Array<float> policy_logit;    // [size, 2, 9]
  Array<float> policy;          // [size, 2, 9]

  OutputBuffer(std::size_t size, std::size_t pokemon_out_dim = Encode::Battle::pokemon_out_dim,
               std::size_t active_out_dim = Encode::Battle::active_out_dim);

  // Everything to 0.0 but the last logit column (the empty choice place),
  // which is set to negative infinity on both sides of every row.
  void clear();
};

}  // namespace Py::Battle
