/*
 * Allocates the output arrays for a batch of a given size and widths, and resets them between
 * uses. The constructor works out the side width, refusing one that would overflow, before it
 * allocates anything, and finishes with clear. Python can reach the arrays, so clear relies on the
 * shape and strides that logit has at that moment rather than on those it was made with.
 */
#include "py/output_buffer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace Py::Battle {

namespace {
// active + 5 * pokemon + 6, refused where it would wrap around.
std::size_t side_width(std::size_t pokemon, std::size_t active) {
  constexpr std::size_t max = static_cast<std::size_t>(PTRDIFF_MAX);
  // The first test must come first: it guarantees that 5 * pokemon is at most max - 6, so the
  // subtraction in the second cannot wrap. Widths 10 and 20 pass and give 20 + 50 + 6 = 76.
  if (pokemon > (max - 6) / 5 || active > max - 6 - 5 * pokemon) {
    throw std::length_error("OutputBuffer: widths " + std::to_string(pokemon) + " and " +
                            std::to_string(active) + " do not fit in memory");
  }
  return active + 5 * pokemon + 6;
}
}  // namespace

// Members are initialised in the order the header declares them, so side_dim has to stay ahead of
// sides, which is shaped by it.
OutputBuffer::OutputBuffer(std::size_t n, std::size_t pokemon_width, std::size_t active_width)
    : size(n),
      pokemon_out_dim(pokemon_width),
      active_out_dim(active_width),
      side_dim(side_width(pokemon_width, active_width)),
      pokemon(make_array<float>({n, 2, 5, pokemon_width})),
      active_pokemon(make_array<float>({n, 2, 1, active_width})),
      sides(make_array<float>({n, 2, 1, side_dim})),
      value(make_array<float>({n, 1})),
      logit(make_array<float>({n, 2, Encode::Battle::policy_out_dim + 1})),
      policy_logit(make_array<float>({n, 2, 9})),
      policy(make_array<float>({n, 2, 9})) {
  clear();
}

void OutputBuffer::clear() {
  zero(pokemon);
  zero(active_pokemon);
  zero(sides);
  zero(value);
  zero(logit);
  zero(policy_logit);
  zero(policy);
  // The loop below reads axes 0 to 2, so any other rank is refused here, after the zeroing.
  if (logit.ndim() != 3) {
    throw std::domain_error("array has incorrect number of dimensions: " + std::to_string(logit.ndim()) +
                            "; expected 3");
  }
  take(logit);
  // Walk the shape the array has now (Python may have reshaped it in place),
  // through its strides, and write only elements that lie inside its bytes.
  char *base = reinterpret_cast<char *>(logit.mutable_data());
  const auto bytes = static_cast<pybind11::ssize_t>(logit.nbytes());
  const auto rows = logit.shape(0), sides_n = logit.shape(1), columns = logit.shape(2);
  // Without columns there is no last one, and columns - 1 would be -1.
  if (columns == 0) return;
  for (pybind11::ssize_t r = 0; r < rows; ++r) {
    for (pybind11::ssize_t s = 0; s < sides_n; ++s) {
      // Byte offset of the last column. For shape (3, 2, 4) with strides 32, 16 and 4, row 1 and
      // side 1 give 32 + 16 + 12 = 60, and the float ends at 64 of 96 bytes.
      const auto offset = r * logit.strides(0) + s * logit.strides(1) + (columns - 1) * logit.strides(2);
      if (offset < 0 || offset + static_cast<pybind11::ssize_t>(sizeof(float)) > bytes) continue;
      const float minus_infinity = -std::numeric_limits<float>::infinity();
      // Copied as bytes, so the place need not be aligned for a float.
      std::memcpy(base + offset, &minus_infinity, sizeof minus_infinity);
    }
  }
}

}  // namespace Py::Battle
