#pragma once

// Minimal checks for the native module tests: count failures, print a
// closing line, exit non-zero on any failure.
#include <cstdio>
#include <string>

namespace check {
inline int failures = 0;
inline int passes = 0;

inline void that(bool ok, const std::string &what) {
  if (ok) {
    ++passes;
  } else {
    ++failures;
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  }
}

inline int finish(const char *name) {
  std::printf("%s: %d passed, %d failed\n", name, passes, failures);
  return failures ? 1 : 0;
}
}  // namespace check
