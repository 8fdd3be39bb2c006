// The battle network of gen1_training.model, evaluated natively: its weights
// read from the same .npz file, and a batched forward pass over encoded
// frames. Plain C++ on the engine's public headers; nothing here knows Python.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pkmn.h"

namespace network {

// The weight file's format version this code reads (model.FORMAT_VERSION).
constexpr std::int64_t format_version = 1;

// A weight file that cannot be read or is not this network's; what() names
// the file and the first wrong name, shape, type or version.
class WeightsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The weights, read once and shared read-only by any number of evaluators.
class Weights {
 public:
  // Throws WeightsError.
  static std::shared_ptr<const Weights> load(const std::string &path);

  struct Layer {
    std::size_t in, out, stride;  // stride: out rounded up to whole vectors
    std::vector<float> w;         // [in][stride], padding zero
    std::vector<float> b;         // [stride], padding zero
  };
  Layer pokemon1, pokemon2, active1, active2, trunk, value1, value2, policy1, policy2;
  // policy2's matrix by output, [out][in]: a battle's few legal logits
  // without the other three hundred.
  std::vector<float> policy2_columns;
};

// Rows laid out as the arrays of EncodedBattleFrames: pokemon [n, 2, 6, 198],
// active [n, 2, 1, 229], hp [n, 2, 6, 1], choice_indices [n, 2, 9], k [n, 2, 1].
struct Frames {
  const float *pokemon;
  const float *active;
  const float *hp;
  const std::int64_t *choice_indices;
  const std::uint8_t *k;
};

// Rows laid out as the arrays of OutputBuffer (default widths); a null array
// is not written.
struct Outputs {
  float *pokemon = nullptr;         // [n, 2, 5, 59]
  float *active_pokemon = nullptr;  // [n, 2, 1, 83]
  float *sides = nullptr;           // [n, 2, 1, 384]
  float *value = nullptr;           // [n, 1]
  float *logit = nullptr;           // [n, 2, 316]
  float *policy_logit = nullptr;    // [n, 2, 9]
  float *policy = nullptr;          // [n, 2, 9]
};

// One evaluator per thread: its scratch memory is allocated once, for up to
// `batch` rows at a time, and a call allocates nothing.
class Evaluator {
 public:
  Evaluator(std::shared_ptr<const Weights> weights, std::size_t batch);
  ~Evaluator();
  Evaluator(const Evaluator &) = delete;
  Evaluator &operator=(const Evaluator &) = delete;

  std::size_t batch() const { return batch_; }
  // n rows of frames into n rows of outputs, `batch` rows at a time.
  void evaluate(const Frames &frames, std::size_t n, const Outputs &outputs);

  // One battle, encoded then evaluated: player 1's expected score, and for
  // each player the policy over its legal choices in the engine's order
  // (policy[p][c] for c below count[p]). Uses row 0 of the scratch, and
  // keeps the outputs of the bench Pokémon it saw last (by their encoded
  // bytes), so that the nodes of one search, whose benches rarely change,
  // compute little more than the active Pokémon, the trunk and the heads.
  struct Battle {
    float value;
    float policy[2][9];
    std::size_t count[2];
  };
  const Battle &evaluate(const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
                         pkmn_result result);

 private:
  struct Scratch;
  struct Cached;
  void run(const Frames &frames, std::size_t n, const Outputs &outputs);
  // The value and policy heads over the trunk rows of n frames.
  void heads(const Frames &frames, std::size_t n, const Outputs &outputs);
  // One frame through the cache of bench Pokémon (value and policy only).
  void run_cached(const Frames &frames, const Outputs &outputs);
  const Cached &bench_pokemon(const float *input, std::size_t place);

  std::shared_ptr<const Weights> weights_;
  std::size_t batch_;
  std::unique_ptr<Scratch> scratch_;
  Battle battle_{};
};

}  // namespace network
