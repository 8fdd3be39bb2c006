#pragma once

// The native tests' one checking helper: count passes and failures, print
// where a check failed (the first 40, so a systematic fault does not flood
// the log), and a closing line; finish() is main's exit code.
//
//   CHECK(cond);            CHECK_EQ(got, want);   (integers)
//   check::that(ok, "what failed, with the numbers");
#include <cstdio>
#include <string>

namespace check {

inline int failures = 0;
inline int passes = 0;

inline bool that(bool ok, const std::string &what) {
  if (ok) {
    ++passes;
  } else if (++failures <= 40) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  }
  return ok;
}

inline bool at(bool ok, const char *file, int line, const char *what) {
  if (ok) {
    ++passes;
    return true;
  }
  return that(false, std::string(file) + ":" + std::to_string(line) + ": " + what);
}

inline bool equal(long long got, long long want, const char *file, int line, const char *a, const char *b) {
  if (got == want) {
    ++passes;
    return true;
  }
  return that(false, std::string(file) + ":" + std::to_string(line) + ": " + a +
                         " == " + std::to_string(got) + ", expected " + b + " == " + std::to_string(want));
}

inline int finish(const char *name) {
  std::printf("%s: %d passed, %d failed\n", name, passes, failures);
  return failures ? 1 : 0;
}

}  // namespace check

#define CHECK(cond) check::at(bool(cond), __FILE__, __LINE__, #cond)
#define CHECK_EQ(a, b) check::equal((long long)(a), (long long)(b), __FILE__, __LINE__, #a, #b)
