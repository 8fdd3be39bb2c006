#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "encode/frame.h"
#include "layout.h"
#include "network/network.h"
#include "pkmn/choices.h"

namespace network {

using layout::block;
using layout::padded;
using namespace Encode::Battle;

namespace {

// Elements of one encoded frame's arrays.
constexpr std::size_t pokemon_floats = Columns::frame[Columns::Frame::pokemon].per_row();
constexpr std::size_t active_floats = Columns::frame[Columns::Frame::active].per_row();
constexpr std::size_t hp_floats = Columns::frame[Columns::Frame::hp].per_row();
constexpr std::size_t index_count = Columns::frame[Columns::Frame::choice_indices].per_row();

typedef float v8 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline v8 load(const float *p) {
  v8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store(float *p, v8 v) { std::memcpy(p, &v, sizeof v); }

// The places where any of R rows of x is nonzero, into at; their count.
// Branch-free within a run of eight: the inputs are one-hot vectors and ReLU
// outputs, about half zero or more, and skipping them by a branch would
// mispredict half the time. A run of eight zeros in every row, the common
// case in the one-hot inputs, is skipped whole. -0.0 counts as zero, as it
// compares equal to it.
template <std::size_t R>
[[gnu::always_inline]] inline std::size_t nonzero(const float *x, std::size_t x_stride, std::size_t n,
                                                  std::uint16_t *at) {
  std::size_t count = 0;
  const auto each = [&](std::size_t i) {
    bool any = false;
    for (std::size_t r = 0; r < R; ++r) any |= x[r * x_stride + i] != 0.0f;
    at[count] = static_cast<std::uint16_t>(i);
    count += any;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint32_t bits = 0;
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t l = 0; l < 8; ++l) {
        std::uint32_t b;
        std::memcpy(&b, x + r * x_stride + i + l, 4);
        bits |= b << 1;  // without the sign
      }
    if (!bits) continue;
    for (std::size_t l = 0; l < 8; ++l) each(i + l);
  }
  for (; i < n; ++i) each(i);
  return count;
}

// acc[r] += x[r][i] * w[i] over the listed places i, for R rows and B
// outputs from column j: R * B / 8 accumulators, which stay in registers.
template <std::size_t R, std::size_t B>
[[gnu::always_inline]] inline void block_rows(const float *x, std::size_t x_stride, const float *w,
                                              std::size_t w_stride, const std::uint16_t *at,
                                              std::size_t count, float *y, std::size_t y_stride, bool relu) {
  constexpr std::size_t V = B / 8;
  v8 acc[R][V];
  for (std::size_t r = 0; r < R; ++r)
    for (std::size_t v = 0; v < V; ++v) acc[r][v] = load(y + r * y_stride + 8 * v);
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t i = at[n];
    const float *row = w + i * w_stride;
    v8 wv[V];
    for (std::size_t v = 0; v < V; ++v) wv[v] = load(row + 8 * v);
    for (std::size_t r = 0; r < R; ++r) {
      const float xv = x[r * x_stride + i];
      const v8 b = {xv, xv, xv, xv, xv, xv, xv, xv};
      for (std::size_t v = 0; v < V; ++v) acc[r][v] += b * wv[v];
    }
  }
  const v8 zero = {};
  for (std::size_t r = 0; r < R; ++r)
    for (std::size_t v = 0; v < V; ++v) {
      store(y + r * y_stride + 8 * v, relu ? (acc[r][v] > zero ? acc[r][v] : zero) : acc[r][v]);
    }
}

// y (already holding the bias, or a partial sum) += R rows of x times w,
// 64 floats of accumulators at a time: R rows by 64 / R outputs.
template <std::size_t R>
[[gnu::always_inline]] inline void rows_times(const float *x, std::size_t x_stride, const Weights::Layer &l,
                                              std::size_t first, std::size_t in, float *y,
                                              std::size_t y_stride, bool relu) {
  std::uint16_t at[2 * 384];
  const std::size_t count = nonzero<R>(x, x_stride, in, at);
  const float *w = l.w.data() + first * l.stride;
  constexpr std::size_t wide = 64 / R;
  std::size_t j = 0;
  for (; j + wide <= l.stride; j += wide)
    block_rows<R, wide>(x, x_stride, w + j, l.stride, at, count, y + j, y_stride, relu);
  if constexpr (wide > 16) {
    for (; j + 16 <= l.stride; j += 16)
      block_rows<R, 16>(x, x_stride, w + j, l.stride, at, count, y + j, y_stride, relu);
  }
}

[[gnu::always_inline]] inline void bias_rows(const Weights::Layer &l, std::size_t rows, float *y,
                                             std::size_t y_stride) {
  for (std::size_t r = 0; r < rows; ++r) std::memcpy(y + r * y_stride, l.b.data(), l.stride * sizeof(float));
}

// Rows of x [rows][x_stride] times the layer plus its bias into y
// [rows][y_stride], four rows at a time (one weight load serves four rows).
[[gnu::always_inline]] inline void dense_body(const float *x, std::size_t x_stride, std::size_t rows,
                                              const Weights::Layer &l, float *y, std::size_t y_stride,
                                              bool relu) {
  bias_rows(l, rows, y, y_stride);
  std::size_t r = 0;
  for (; r + 4 <= rows; r += 4)
    rows_times<4>(x + r * x_stride, x_stride, l, 0, l.in, y + r * y_stride, y_stride, relu);
  for (; r + 2 <= rows; r += 2)
    rows_times<2>(x + r * x_stride, x_stride, l, 0, l.in, y + r * y_stride, y_stride, relu);
  for (; r < rows; ++r)
    rows_times<1>(x + r * x_stride, x_stride, l, 0, l.in, y + r * y_stride, y_stride, relu);
}

// A first layer over one-hot inputs, row by row (rows share few nonzero
// places, so a shared list would add work): y += x times rows first.. of w.
[[gnu::always_inline]] inline void sparse_body(const float *x, std::size_t x_stride, std::size_t rows,
                                               const Weights::Layer &l, std::size_t first, std::size_t count,
                                               float *y, std::size_t y_stride) {
  for (std::size_t r = 0; r < rows; ++r) {
    rows_times<1>(x + r * x_stride, x_stride, l, first, count, y + r * y_stride, y_stride, false);
  }
}

// Each kernel twice: for AVX2 with FMA where the processor has them (checked
// once), and for the baseline the build targets, so the library stays
// portable.
#if defined(__x86_64__) && defined(__GNUC__)
#define NETWORK_WIDE __attribute__((target("avx2,fma")))
const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
#define NETWORK_WIDE
const bool wide = false;
#endif

NETWORK_WIDE void dense_wide(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l,
                             float *y, std::size_t ys, bool relu) {
  dense_body(x, xs, rows, l, y, ys, relu);
}
void dense_base(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l, float *y,
                std::size_t ys, bool relu) {
  dense_body(x, xs, rows, l, y, ys, relu);
}
NETWORK_WIDE void sparse_wide(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l,
                              std::size_t first, std::size_t count, float *y, std::size_t ys) {
  sparse_body(x, xs, rows, l, first, count, y, ys);
}
void sparse_base(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l, std::size_t first,
                 std::size_t count, float *y, std::size_t ys) {
  sparse_body(x, xs, rows, l, first, count, y, ys);
}

void dense(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l, float *y,
           std::size_t ys, bool relu) {
  (wide ? dense_wide : dense_base)(x, xs, rows, l, y, ys, relu);
}
void sparse(const float *x, std::size_t xs, std::size_t rows, const Weights::Layer &l, std::size_t first,
            std::size_t count, float *y, std::size_t ys) {
  (wide ? sparse_wide : sparse_base)(x, xs, rows, l, first, count, y, ys);
}

void relu_rows(std::size_t rows, std::size_t width, float *y) {
  for (std::size_t i = 0; i < rows * width; ++i) y[i] = std::max(y[i], 0.0f);
}

constexpr float minus_infinity = -std::numeric_limits<float>::infinity();

// Bench Pokémon whose outputs one evaluator keeps: sets of two, enough for
// the ten bench places of a battle and the few they change to in a search.
constexpr std::size_t cache_sets = 64;

// Of a bench Pokémon's encoded vector, in four independent lanes of
// eight-byte words: a single chain of multiplies would cost more than the
// layers it lets the evaluator skip.
std::uint64_t hash_pokemon(const float *x) {
  static_assert(pokemon_in_dim % 2 == 0);
  constexpr std::size_t words = pokemon_in_dim / 2;
  std::uint64_t h[4] = {1, 2, 3, 4};
  std::size_t i = 0;
  for (; i + 4 <= words; i += 4)
    for (std::size_t l = 0; l < 4; ++l) {
      std::uint64_t v;
      std::memcpy(&v, x + 2 * (i + l), 8);
      h[l] = (h[l] ^ v) * 0x9E3779B97F4A7C15ULL;
    }
  for (; i < words; ++i) {
    std::uint64_t v;
    std::memcpy(&v, x + 2 * i, 8);
    h[0] = (h[0] ^ v) * 0x9E3779B97F4A7C15ULL;
  }
  std::uint64_t z = h[0] ^ (h[1] << 16 | h[1] >> 48) ^ (h[2] << 32 | h[2] >> 32) ^ (h[3] << 48 | h[3] >> 16);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  return z ^ (z >> 31);
}

}  // namespace

// What a bench Pokémon at one place adds to a battle's evaluation, kept by
// its encoded vector: its encoder output and that output's share of the
// trunk's row for its own side (the first half of the trunk's input) and
// for the other side's row (the second half).
struct Evaluator::Cached {
  std::uint64_t hash = 0;
  std::uint64_t used = 0;  // stamp of its last use; 0: empty
  std::size_t place = 0;   // 1 to 5
  float input[pokemon_in_dim];
  float out[padded(pokemon_out_dim)];
  float own[padded(hidden_dim)];
  float other[padded(hidden_dim)];
};

// Per-row scratch for `batch` rows; each array [batch][2][...] in padded widths.
struct Evaluator::Scratch {
  explicit Scratch(std::size_t n)
      : bench_hidden(n * 10 * padded(pokemon_hidden_dim)),
        bench(n * 10 * padded(pokemon_out_dim)),
        active_hidden(n * 2 * padded(active_hidden_dim)),
        active(n * 2 * padded(active_out_dim)),
        pair(n * 2 * 2 * side_out_dim),
        trunk(n * 2 * padded(hidden_dim)),
        value_hidden(n * 2 * padded(value_hidden_dim)),
        value(n * 2 * padded(1)),
        policy_hidden(n * 2 * padded(policy_hidden_dim)),
        scores(n * 2 * padded(policy_out_dim)),
        row_pokemon(pokemon_floats),
        row_active(active_floats),
        row_hp(hp_floats),
        row_indices(index_count),
        row_policy(2 * layout::choices),
        cache(2 * cache_sets) {}

  std::vector<float> bench_hidden, bench, active_hidden, active, pair, trunk, value_hidden, value,
      policy_hidden, scores;
  // One encoded frame, for evaluating a battle.
  std::vector<float> row_pokemon, row_active, row_hp;
  std::vector<std::int64_t> row_indices;
  std::vector<float> row_policy;
  std::vector<Cached> cache;
  std::uint64_t stamp = 0;
};

Evaluator::Evaluator(std::shared_ptr<const Weights> weights, std::size_t batch)
    : weights_(std::move(weights)), batch_(std::max<std::size_t>(batch, 1)), scratch_(new Scratch(batch_)) {}

Evaluator::~Evaluator() = default;

void Evaluator::evaluate(const Frames &frames, std::size_t n, const Outputs &outputs) {
  for (std::size_t at = 0; at < n; at += batch_) {
    const std::size_t m = std::min(batch_, n - at);
    const Frames f{frames.pokemon + at * pokemon_floats, frames.active + at * active_floats,
                   frames.hp + at * hp_floats, frames.choice_indices + at * index_count, frames.k + at * 2};
    auto shift = [&](float *p, std::size_t width) { return p ? p + at * width : nullptr; };
    const Outputs o{
        shift(outputs.pokemon, 10 * pokemon_out_dim), shift(outputs.active_pokemon, 2 * active_out_dim),
        shift(outputs.sides, 2 * side_out_dim),       shift(outputs.value, 1),
        shift(outputs.logit, 2 * layout::logit_dim),  shift(outputs.policy_logit, 2 * layout::choices),
        shift(outputs.policy, 2 * layout::choices)};
    run(f, m, o);
  }
}

void Evaluator::run(const Frames &f, std::size_t n, const Outputs &o) {
  const Weights &w = *weights_;
  Scratch &s = *scratch_;
  const std::size_t ph = padded(pokemon_hidden_dim), po = padded(pokemon_out_dim);
  const std::size_t ah = padded(active_hidden_dim), ao = padded(active_out_dim);
  const std::size_t S = side_out_dim;

  // Bench Pokémon, positions 1-5 of each side: rows (frame, side, j) of the
  // pokemon array, skipping position 0 with one offset per side.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t p = 0; p < 2; ++p) {
      float *hidden = &s.bench_hidden[(i * 2 + p) * 5 * ph];
      bias_rows(w.pokemon1, 5, hidden, ph);
      sparse(f.pokemon + ((i * 2 + p) * 6 + 1) * pokemon_in_dim, pokemon_in_dim, 5, w.pokemon1, 0,
             pokemon_in_dim, hidden, ph);
      float *active_hidden = &s.active_hidden[(i * 2 + p) * ah];
      bias_rows(w.active1, 1, active_hidden, ah);
      sparse(f.active + (i * 2 + p) * active_dim, 0, 1, w.active1, 0, active_dim, active_hidden, ah);
      sparse(f.pokemon + (i * 2 + p) * 6 * pokemon_in_dim, 0, 1, w.active1, active_dim, pokemon_in_dim,
             active_hidden, ah);
    }
  }
  relu_rows(n * 10, ph, s.bench_hidden.data());
  relu_rows(n * 2, ah, s.active_hidden.data());
  dense(s.bench_hidden.data(), ph, n * 10, w.pokemon2, s.bench.data(), po, true);
  dense(s.active_hidden.data(), ah, n * 2, w.active2, s.active.data(), ao, true);

  // Each side's vector, then the trunk's input: own side first.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t p = 0; p < 2; ++p) {
      float *side = &s.pair[(i * 2 + p) * 2 * S];
      std::memcpy(side, &s.active[(i * 2 + p) * ao], active_out_dim * sizeof(float));
      for (std::size_t j = 0; j < 5; ++j) {
        std::memcpy(side + active_out_dim + j * pokemon_out_dim, &s.bench[((i * 2 + p) * 5 + j) * po],
                    pokemon_out_dim * sizeof(float));
      }
      std::memcpy(side + active_out_dim + 5 * pokemon_out_dim, f.hp + (i * 2 + p) * 6, 6 * sizeof(float));
    }
    float *a = &s.pair[i * 4 * S];
    std::memcpy(a + S, a + 2 * S, S * sizeof(float));
    std::memcpy(a + 3 * S, a, S * sizeof(float));
    if (o.sides) {
      std::memcpy(o.sides + i * 2 * S, a, S * sizeof(float));
      std::memcpy(o.sides + (i * 2 + 1) * S, a + S, S * sizeof(float));
    }
  }
  dense(s.pair.data(), 2 * S, n * 2, w.trunk, s.trunk.data(), padded(hidden_dim), true);
  heads(f, n, o);
}

void Evaluator::heads(const Frames &f, std::size_t n, const Outputs &o) {
  const Weights &w = *weights_;
  Scratch &s = *scratch_;
  const std::size_t po = padded(pokemon_out_dim), ao = padded(active_out_dim), th = padded(hidden_dim);
  const std::size_t vh = padded(value_hidden_dim), qh = padded(policy_hidden_dim),
                    qo = padded(policy_out_dim);
  dense(s.trunk.data(), th, n * 2, w.value1, s.value_hidden.data(), vh, true);
  dense(s.value_hidden.data(), vh, n * 2, w.value2, s.value.data(), padded(1), false);
  dense(s.trunk.data(), th, n * 2, w.policy1, s.policy_hidden.data(), qh, true);
  // Without the logit output only the legal places' scores are read.
  const bool every_score = o.logit != nullptr;
  if (every_score) dense(s.policy_hidden.data(), qh, n * 2, w.policy2, s.scores.data(), qo, false);

  for (std::size_t i = 0; i < n; ++i) {
    const float z = s.value[i * 2 * padded(1)] - s.value[(i * 2 + 1) * padded(1)];
    if (o.value) o.value[i] = 1.0f / (1.0f + std::exp(-z));
    for (std::size_t p = 0; p < 2; ++p) {
      const std::size_t row = i * 2 + p;
      float *scores = &s.scores[row * qo];
      if (!every_score) {
        const std::size_t in = policy_hidden_dim;
        const float *hidden = &s.policy_hidden[row * qh];
        for (std::size_t c = 0; c < std::min<std::size_t>(f.k[row], layout::choices); ++c) {
          const std::int64_t index = f.choice_indices[row * layout::choices + c];
          if (index < 0 || index >= static_cast<std::int64_t>(policy_out_dim)) continue;
          const float *column = &w.policy2_columns[static_cast<std::size_t>(index) * in];
          static_assert(policy_hidden_dim % 8 == 0);
          v8 acc = {};
          for (std::size_t i = 0; i < in; i += 8) acc += load(hidden + i) * load(column + i);
          float sum = w.policy2.b[static_cast<std::size_t>(index)];
          for (std::size_t l = 0; l < 8; ++l) sum += acc[l];
          scores[index] = sum;
        }
      }
      if (o.pokemon) {
        for (std::size_t j = 0; j < 5; ++j) {
          std::memcpy(o.pokemon + (row * 5 + j) * pokemon_out_dim, &s.bench[(row * 5 + j) * po],
                      pokemon_out_dim * sizeof(float));
        }
      }
      if (o.active_pokemon) {
        std::memcpy(o.active_pokemon + row * active_out_dim, &s.active[row * ao],
                    active_out_dim * sizeof(float));
      }
      if (o.logit) {
        std::memcpy(o.logit + row * layout::logit_dim, scores, policy_out_dim * sizeof(float));
        o.logit[row * layout::logit_dim + policy_out_dim] = minus_infinity;
      }
      const std::size_t k = std::min<std::size_t>(f.k[row], layout::choices);
      float gathered[layout::choices];
      float top = minus_infinity;
      for (std::size_t c = 0; c < layout::choices; ++c) {
        const std::int64_t index = f.choice_indices[row * layout::choices + c];
        const bool legal = c < k && index >= 0 && index < static_cast<std::int64_t>(policy_out_dim);
        gathered[c] = legal ? scores[index] : minus_infinity;
        top = std::max(top, gathered[c]);
      }
      float e[layout::choices], total = 0.0f;
      for (std::size_t c = 0; c < layout::choices; ++c) {
        e[c] = gathered[c] == minus_infinity ? 0.0f : std::exp(gathered[c] - top);
        total += e[c];
      }
      if (o.policy_logit) std::memcpy(o.policy_logit + row * layout::choices, gathered, sizeof gathered);
      if (o.policy) {
        for (std::size_t c = 0; c < layout::choices; ++c)
          o.policy[row * layout::choices + c] = total > 0 ? e[c] / total : 0.0f;
      }
    }
  }
}

const Evaluator::Battle &Evaluator::evaluate(const pkmn_gen1_battle &battle,
                                             const pkmn_gen1_chance_durations &durations,
                                             pkmn_result result) {
  Scratch &s = *scratch_;
  const std::size_t limit[2] = {layout::choices, layout::choices};
  Frame::Row row;
  row.base[Columns::Frame::pokemon] = s.row_pokemon.data();
  row.base[Columns::Frame::active] = s.row_active.data();
  row.base[Columns::Frame::hp] = s.row_hp.data();
  row.base[Columns::Frame::choice_indices] = s.row_indices.data();
  Encode::Battle::Frame::write(row, battle, durations, result, limit);
  const auto lists = PKMN::choices(battle.bytes, result);
  battle_.count[0] = lists.first.size();
  battle_.count[1] = lists.second.size();
  const std::uint8_t k[2] = {static_cast<std::uint8_t>(battle_.count[0]),
                             static_cast<std::uint8_t>(battle_.count[1])};
  Outputs o;
  o.value = &battle_.value;
  o.policy = &battle_.policy[0][0];
  run_cached({s.row_pokemon.data(), s.row_active.data(), s.row_hp.data(), s.row_indices.data(), k}, o);
  return battle_;
}

const Evaluator::Cached &Evaluator::bench_pokemon(const float *input, std::size_t place) {
  Scratch &s = *scratch_;
  const Weights &w = *weights_;
  const std::uint64_t h = hash_pokemon(input) + place;
  Cached *set = &s.cache[2 * (h % cache_sets)];
  ++s.stamp;
  for (std::size_t i = 0; i < 2; ++i) {
    Cached &c = set[i];
    if (c.used && c.hash == h && c.place == place && std::memcmp(c.input, input, sizeof c.input) == 0) {
      c.used = s.stamp;
      return c;
    }
  }
  Cached &c = set[0].used <= set[1].used ? set[0] : set[1];
  c.hash = h;
  c.used = s.stamp;
  c.place = place;
  std::memcpy(c.input, input, sizeof c.input);
  const std::size_t ph = padded(pokemon_hidden_dim), po = padded(pokemon_out_dim), th = padded(hidden_dim);
  float *hidden = s.bench_hidden.data();
  bias_rows(w.pokemon1, 1, hidden, ph);
  sparse(input, 0, 1, w.pokemon1, 0, pokemon_in_dim, hidden, ph);
  relu_rows(1, ph, hidden);
  dense(hidden, ph, 1, w.pokemon2, c.out, po, true);
  const std::size_t first = active_out_dim + (place - 1) * pokemon_out_dim;
  std::fill(std::begin(c.own), std::end(c.own), 0.0f);
  std::fill(std::begin(c.other), std::end(c.other), 0.0f);
  sparse(c.out, 0, 1, w.trunk, first, pokemon_out_dim, c.own, th);
  sparse(c.out, 0, 1, w.trunk, side_out_dim + first, pokemon_out_dim, c.other, th);
  return c;
}

// One frame as run() computes it, but with the trunk split by its inputs:
// linear before its ReLU, it is the sum of each part's share, and the bench
// Pokémon's shares come from the cache. Only the summation order differs.
void Evaluator::run_cached(const Frames &f, const Outputs &o) {
  const Weights &w = *weights_;
  Scratch &s = *scratch_;
  const std::size_t ah = padded(active_hidden_dim), ao = padded(active_out_dim), th = padded(hidden_dim);
  const std::size_t S = side_out_dim, hp_first = active_out_dim + 5 * pokemon_out_dim;
  // The bench's shares summed as each is looked up: a later look-up may
  // take the place of an earlier one in the cache.
  float own[2][padded(hidden_dim)] = {}, other[2][padded(hidden_dim)] = {};
  for (std::size_t p = 0; p < 2; ++p) {
    for (std::size_t j = 1; j < 6; ++j) {
      const Cached &c = bench_pokemon(f.pokemon + (p * 6 + j) * pokemon_in_dim, j);
      for (std::size_t i = 0; i < th; ++i) own[p][i] += c.own[i], other[p][i] += c.other[i];
    }
    float *active_hidden = &s.active_hidden[p * ah];
    bias_rows(w.active1, 1, active_hidden, ah);
    sparse(f.active + p * active_dim, 0, 1, w.active1, 0, active_dim, active_hidden, ah);
    sparse(f.pokemon + p * 6 * pokemon_in_dim, 0, 1, w.active1, active_dim, pokemon_in_dim, active_hidden,
           ah);
  }
  relu_rows(2, ah, s.active_hidden.data());
  dense(s.active_hidden.data(), ah, 2, w.active2, s.active.data(), ao, true);
  for (std::size_t p = 0; p < 2; ++p) {
    const std::size_t q = 1 - p;
    float *t = &s.trunk[p * th];
    bias_rows(w.trunk, 1, t, th);
    sparse(&s.active[p * ao], 0, 1, w.trunk, 0, active_out_dim, t, th);
    sparse(f.hp + p * 6, 0, 1, w.trunk, hp_first, 6, t, th);
    sparse(&s.active[q * ao], 0, 1, w.trunk, S, active_out_dim, t, th);
    sparse(f.hp + q * 6, 0, 1, w.trunk, S + hp_first, 6, t, th);
    for (std::size_t i = 0; i < th; ++i) t[i] += own[p][i] + other[q][i];
  }
  relu_rows(2, th, s.trunk.data());
  heads(f, 1, o);
}

}  // namespace network
