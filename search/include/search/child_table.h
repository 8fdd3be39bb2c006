#pragma once
// A search tree's children by (parent node, choice, key of what resulted):
// open addressing, sized at most half full for the runs' nodes, and emptied
// for each run by a new stamp instead of a clear.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pkmn.h"

namespace search {

inline uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Both players' legal-choice lists and the result: what a player deciding
// at a node of an open tree can tell apart.
template <size_t N>
uint64_t decision_key(const pkmn_choice (&c)[2][N], const uint8_t k[2], pkmn_result result) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ result ^ uint64_t{k[0]} << 8 ^ uint64_t { k[1] } << 16;
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < k[p]; ++i) h = (h ^ c[p][i]) * 0x100000001B3ULL;
  return mix64(h);
}

class ChildTable {
 public:
  struct Edge {
    uint64_t key;
    uint32_t parent;
    uint32_t child;
    uint32_t stamp;  // equal to the table's: filled in this run
    uint8_t choice;
  };

  explicit ChildTable(size_t nodes) {
    size_t slots = 16;
    while (slots < 2 * nodes) slots *= 2;
    edges_.assign(slots, Edge{});
  }

  void new_run() {
    if (++stamp_ == 0) {  // after 2^32 runs: forget every old edge for real
      for (Edge &e : edges_) e.stamp = 0;
      stamp_ = 1;
    }
  }

  // The child slot of the edge; a missing edge is added (found false).
  uint32_t *find(uint32_t parent, uint8_t choice, uint64_t key, bool &found) {
    const size_t mask = edges_.size() - 1;
    for (size_t i = mix64(key ^ (uint64_t{parent} << 8 | choice)) & mask;; i = (i + 1) & mask) {
      Edge &e = edges_[i];
      if (e.stamp != stamp_) {
        e = Edge{key, parent, 0, stamp_, choice};
        last_ = &e;
        found = false;
        return &e.child;
      }
      if (e.key == key && e.parent == parent && e.choice == choice) {
        found = true;
        return &e.child;
      }
    }
  }

  // Takes back the edge find added last; it ends its probe chain.
  void forget_last() { last_->stamp = stamp_ - 1; }

  // Calls f on every edge of this run.
  template <class F>
  void each(F &&f) const {
    for (const Edge &e : edges_)
      if (e.stamp == stamp_) f(e);
  }

 private:
  std::vector<Edge> edges_;
  Edge *last_ = nullptr;
  uint32_t stamp_ = 0;
};

}  // namespace search
