// The trajectory tensoriser on arbitrary 128-byte records, into one row of
// exactly-sized heap blocks. It either refuses the record as a bad trajectory
// or writes a row that describes it: steps outside the scored span are
// empty, every scored step's chosen action heads its candidate list, each
// list holds distinct actions, padded with -1.
#include <algorithm>
#include <cmath>
#include <set>

#include "encode/build_tensorize.h"
#include "fuzz.h"

using namespace Encode::Build;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  using T = OUTensorizer;
  constexpr std::size_t steps = T::n_steps, width = build_max_actions;
  // Shorter inputs are zero-padded, so the fuzzer may grow a record from nothing.
  if (length > OUTrajectory::n_bytes) return 0;
  std::uint8_t padded[OUTrajectory::n_bytes] = {};
  if (length) std::memcpy(padded, data, length);
  data = padded;
  auto bytes = Fuzz::copy(padded, OUTrajectory::n_bytes);
  OUTrajectory record;
  record.read(bytes.get());

  auto action = Fuzz::block<std::int64_t>(steps, 0x77);
  auto mask = Fuzz::block<std::int64_t>(steps * width, 0x77);
  auto policy = Fuzz::block<float>(steps, 0x77);
  auto value = Fuzz::block<float>(1, 0x77), score = Fuzz::block<float>(1, 0x77);
  auto start = Fuzz::block<std::int64_t>(1, 0x77), end = Fuzz::block<std::int64_t>(1, 0x77);
  const Row row{action.get(), mask.get(), policy.get(), value.get(), score.get(), start.get(), end.get()};
  try {
    tensorize(record, row);
  } catch (const BadTrajectory &) {
    return 0;
  }

  const std::int64_t s = start[0], e = end[0];
  FUZZ_REQUIRE(0 <= s && s <= e && e <= static_cast<std::int64_t>(steps));
  FUZZ_REQUIRE(value[0] == static_cast<float>(PKMN::Bytes::u16(data + 2)) / 65535.0f);
  FUZZ_REQUIRE(score[0] == static_cast<float>(data[1]) * 0.5f);
  for (std::size_t t = 0; t < steps; ++t) {
    const std::int64_t *m = mask.get() + t * width;
    const std::uint16_t a = record.steps[t].action, w = record.steps[t].policy;
    const bool scored = static_cast<std::int64_t>(t) >= s && static_cast<std::int64_t>(t) < e;
    FUZZ_REQUIRE(std::isfinite(policy[t]) && policy[t] >= 0.0f && policy[t] <= 1.0f);
    if (!scored) {
      FUZZ_REQUIRE(w == 0);
      FUZZ_REQUIRE(action[t] == -1 && policy[t] == 0.0f);
      FUZZ_REQUIRE(std::all_of(m, m + width, [](std::int64_t x) { return x == -1; }));
      continue;
    }
    FUZZ_REQUIRE(action[t] == a && m[0] == a && a < T::n_actions);
    FUZZ_REQUIRE(policy[t] == static_cast<float>(w) / 65535.0f);
    std::set<std::int64_t> seen;
    std::size_t j = 0;
    for (; j < width && m[j] != -1; ++j) {
      FUZZ_REQUIRE(m[j] >= 0 && m[j] < static_cast<std::int64_t>(T::n_actions));
      FUZZ_REQUIRE(seen.insert(m[j]).second);
    }
    FUZZ_REQUIRE(std::all_of(m + j, m + width, [](std::int64_t x) { return x == -1; }));
  }
  // The first and last scored steps carry weight.
  if (e > 0) FUZZ_REQUIRE(record.steps[s].policy != 0 && record.steps[e - 1].policy != 0);
  return 0;
}
