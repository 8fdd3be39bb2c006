#pragma once

// Engine states the sampler keeps between calls, so that a draw replays from
// the nearest kept turn at or before the one drawn instead of from turn 0.
// Off until SampleIndexer.keep_states turns it on: then every `every` turns
// of a record a state is kept (battle bytes, chance durations, result in
// force: 393 bytes; the options' other bytes are cleared before every update,
// so they carry nothing), by the first worker that replays past that turn,
// while the bytes reserved stay within `max_bytes`; records past the budget
// are replayed from turn 0 as before. A state is used only for a record whose
// starting battle and choices are those it came from (a fingerprint of them
// is kept), so results are exactly those of replaying from turn 0.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pkmn.h"
#include "train/replay_engine.h"

namespace Sampling {

struct KeptState {
  std::uint8_t battle[PKMN_GEN1_BATTLE_SIZE];
  std::uint8_t durations[sizeof(pkmn_gen1_chance_durations)];
  pkmn_result result;
};
static_assert(sizeof(KeptState) == 393);

// One record's kept states: entry k is the state before turn (k + 1) * every.
// Appended under `busy` (taken with a try, never waited on), published by
// `count`; entries below count never change.
struct RecordStates {
  std::atomic<std::uint32_t> count{0};
  std::atomic<bool> busy{false};
  std::uint64_t fingerprint = 0;  // set before the first entry is published
  std::uint32_t capacity = 0;
  std::unique_ptr<KeptState[]> states;
};

// What a record's states depend on, reduced to 64 bits: its starting battle
// bytes, then (added one update at a time) each update's two choices.
struct Fingerprint {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;

  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    return z ^ (z >> 27);
  }
  explicit Fingerprint(const std::uint8_t *battle) {
    // Four lanes, so the multiplications do not wait on each other.
    std::uint64_t lane[4] = {1, 2, 3, 4};
    for (std::size_t i = 0; i < PKMN_GEN1_BATTLE_SIZE; i += 32) {
      for (std::size_t j = 0; j < 4; ++j) {
        std::uint64_t w;
        std::memcpy(&w, battle + i + 8 * j, 8);
        lane[j] = mix(lane[j] ^ w);
      }
    }
    for (std::uint64_t l : lane) h = mix(h ^ l);
  }
  void add(std::uint8_t c1, std::uint8_t c2) {
    h = (h ^ (std::uint64_t{c1} | std::uint64_t{c2} << 8)) * 0x94D049BB133111EBULL;
  }
  std::uint64_t value() const { return mix(h); }
};
static_assert(PKMN_GEN1_BATTLE_SIZE % 32 == 0);

struct StateCache {
  std::uint32_t every = 0;  // 0: off
  std::uint64_t max_bytes = 0;
  std::uint64_t used = 0;
  struct File {
    std::vector<std::int32_t> offsets;  // as they were when the slots were made
    std::vector<std::unique_ptr<RecordStates>> slots;
  };
  // Shared with the calls using them: a file's states dropped (prune,
  // keep_states, an edited index entry) while a call on another thread still
  // samples it live until that call ends.
  std::unordered_map<std::string, std::shared_ptr<File>> files;

  void reset(std::uint32_t k, std::uint64_t bytes) {
    files.clear();
    used = 0;
    every = k;
    max_bytes = bytes;
  }

  void drop(const std::string &path) {
    auto it = files.find(path);
    if (it == files.end()) return;
    for (const auto &slot : it->second->slots) {
      if (slot) used -= slot->capacity * sizeof(KeptState);
    }
    files.erase(it);
  }

  // The slots of path's records at these offsets (with these frame counts),
  // made on the calling thread before any worker runs; null slots for
  // records past the budget. Kept while the offsets stay as they are.
  std::shared_ptr<File> slots(const std::string &path, const std::vector<std::int32_t> &offsets,
                              const std::vector<std::int32_t> &frames) {
    auto it = files.find(path);
    if (it != files.end() && it->second->offsets != offsets) {
      drop(path);
      it = files.end();
    }
    if (it == files.end()) {
      auto file = std::make_shared<File>();
      file->offsets = offsets;
      file->slots.resize(offsets.size());
      for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint32_t capacity = frames[i] > 0 ? static_cast<std::uint32_t>(frames[i]) / every : 0;
        const std::uint64_t bytes = std::uint64_t{capacity} * sizeof(KeptState);
        if (capacity == 0 || used + bytes > max_bytes) continue;
        auto slot = std::make_unique<RecordStates>();
        slot->capacity = capacity;
        slot->states.reset(new KeptState[capacity]);
        used += bytes;
        file->slots[i] = std::move(slot);
      }
      it = files.emplace(path, std::move(file)).first;
    }
    return it->second;
  }
};

}  // namespace Sampling
