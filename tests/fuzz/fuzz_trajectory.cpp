// The trajectory tensoriser on arbitrary 128-byte records, into one row of
// exactly-sized heap blocks. It refuses exactly the records that a plain
// model of team building (sets, no incremental bookkeeping) finds illegal,
// and otherwise writes a row that describes the record: steps outside the
// scored span are empty, and every scored step's candidate list is the
// model's candidate set, chosen action first, padded with -1.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "encode/trajectory_rows.h"
#include "fuzz.h"
#include "pkmn/bytes.h"

using namespace Encode::Build;

namespace {

using T = OUTensorizer;
using F = T::Format;

// Team building as sets: the candidate set of each scored step, or nothing
// when some step up to the last scored one is not legal where it stands.
std::optional<std::vector<std::set<std::int64_t>>> model(const records::trajectory::Trajectory &record) {
  if (record.score > 2) return std::nullopt;  // the doubled score is 0, 1 or 2
  const auto &steps = record.steps;
  auto species_action = [](std::uint16_t a) {
    return a < T::n_actions && T::SPECIES_MOVE_LIST[a].second == 0;
  };
  std::size_t start = 0, end = 0;
  for (std::size_t t = 0; t < T::n_steps; ++t) {
    if (steps[t].policy == 0) continue;
    if (end == 0) start = t;
    end = t + 1;
  }
  // The final step is the lead when it names a species; species are offered
  // up to the last other species action of the scored span.
  const bool lead = end > 0 && species_action(steps[end - 1].action);
  std::size_t species_end = 0;
  for (std::size_t t = start; t + 1 < end; ++t) {
    if (species_action(steps[t].action)) species_end = t + 1;
  }

  std::map<std::uint8_t, std::set<std::uint8_t>> team;  // species -> moves given
  std::vector<std::uint8_t> order;                      // species in the order they joined
  auto open_moves = [&](std::set<std::int64_t> &out) {
    for (auto &[s, given] : team) {
      if (given.size() >= F::moves_per_member) continue;
      for (std::size_t k = 0; k < F::MOVE_POOL_SIZES[s]; ++k) {
        const std::uint8_t m = F::MOVE_POOLS[s][k];
        if (!given.count(m)) out.insert(T::SPECIES_MOVE_TABLE[s][m]);
      }
    }
  };
  std::vector<std::set<std::int64_t>> candidates(T::n_steps);
  for (std::size_t t = 0; t < end; ++t) {
    const std::uint16_t a = steps[t].action;
    if (a >= T::n_actions) return std::nullopt;
    const auto [s, m] = T::SPECIES_MOVE_LIST[a];
    std::set<std::int64_t> &c = candidates[t];
    if (lead && t == end - 1) {
      for (auto member : order) c.insert(T::SPECIES_MOVE_TABLE[member][0]);
      if (!c.count(a)) return std::nullopt;
      break;
    }
    open_moves(c);
    if (t < start || t < species_end) {
      for (auto species : F::legal_species) {
        if (!team.count(species) && (t >= start || team.size() < F::team_size))
          c.insert(T::SPECIES_MOVE_TABLE[species][0]);
      }
    }
    if (!c.count(a)) return std::nullopt;
    if (m == 0) {
      if (team.size() >= F::team_size) return std::nullopt;
      team[s];
      order.push_back(s);
    } else {
      team[s].insert(m);
    }
  }
  return candidates;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t length) {
  constexpr std::size_t steps = T::n_steps, width = build_max_actions;
  // Shorter inputs are zero-padded, so the fuzzer may grow a record from nothing.
  if (length > records::trajectory::record_size) return 0;
  std::uint8_t padded[records::trajectory::record_size] = {};
  if (length) std::memcpy(padded, data, length);
  data = padded;
  auto bytes = Fuzz::copy(padded, records::trajectory::record_size);
  records::trajectory::Trajectory record;
  record.read(bytes.get());

  auto action = Fuzz::block<std::int64_t>(steps, 0x77);
  auto mask = Fuzz::block<std::int64_t>(steps * width, 0x77);
  auto policy = Fuzz::block<float>(steps, 0x77);
  auto value = Fuzz::block<float>(1, 0x77), score = Fuzz::block<float>(1, 0x77);
  auto start = Fuzz::block<std::int64_t>(1, 0x77), end = Fuzz::block<std::int64_t>(1, 0x77);
  const Row row{action.get(), mask.get(), policy.get(), value.get(), score.get(), start.get(), end.get()};
  const auto expected = model(record);
  try {
    tensorize(record, row);
  } catch (const BadTrajectory &) {
    FUZZ_REQUIRE(!expected);
    return 0;
  }
  FUZZ_REQUIRE(expected);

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
    FUZZ_REQUIRE(seen == (*expected)[t]);
    FUZZ_REQUIRE(std::all_of(m + j, m + width, [](std::int64_t x) { return x == -1; }));
  }
  // The first and last scored steps carry weight.
  if (e > 0) FUZZ_REQUIRE(record.steps[s].policy != 0 && record.steps[e - 1].policy != 0);
  return 0;
}
