// Reads battles (the engine's 384 bytes each, back to back) on standard
// input and writes their leaf features (search/leaf_features.h) on standard
// output as little-endian float32, LEAF_FEATURE_COUNT a battle: what
// search/gen/fit_leaf.py fits the leaf evaluation's weights to, computed by
// the same code the search runs. --names prints the feature names, one a line.
#include "search/leaf_features.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--names")) {
    for (const char *name : search::LEAF_FEATURE_NAMES) std::printf("%s\n", name);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: zodizadive-leaf-features [--names] < battles > features\n");
    return 1;
  }
  pkmn_gen1_battle battle;
  float out[search::LEAF_FEATURE_COUNT];
  size_t got;
  while ((got = std::fread(battle.bytes, 1, sizeof battle.bytes, stdin)) == sizeof battle.bytes) {
    search::leaf_features(battle, out);
    if (std::fwrite(out, sizeof out, 1, stdout) != 1) return 1;
  }
  if (got) {
    std::fprintf(stderr, "zodizadive-leaf-features: input ends inside a battle (%zu of %zu bytes)\n", got,
                 sizeof battle.bytes);
    return 1;
  }
  return 0;
}
