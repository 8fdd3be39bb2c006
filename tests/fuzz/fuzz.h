#pragma once

// Shared by the fuzz targets: a contract check that stops the run with a
// message (libFuzzer saves the input), and exactly-sized heap copies so the
// address sanitizer sees any access past an end.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#define FUZZ_REQUIRE(cond)                                                             \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace Fuzz {

// n bytes in a block of their own (a zero-byte block for n == 0).
inline std::unique_ptr<std::uint8_t[]> copy(const std::uint8_t *data, std::size_t n) {
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[n]);
  if (n) std::memcpy(out.get(), data, n);
  return out;
}

template <typename T>
std::unique_ptr<T[]> block(std::size_t n, std::uint8_t fill) {
  std::unique_ptr<T[]> out(new T[n]);
  std::memset(static_cast<void *>(out.get()), fill, n * sizeof(T));
  return out;
}

}  // namespace Fuzz
