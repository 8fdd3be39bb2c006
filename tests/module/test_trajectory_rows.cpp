// The team state and the tensoriser on hostile input: random and mutated
// records must either tensorise into their row or be refused, never write
// outside the row or the six team slots. And the module's action table
// against the engine's pools, from which the writer tool numbers the
// trajectories it writes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "encode/team_state.h"
#include "encode/trajectory_rows.h"
#include "pkmn_gen1_data.h"
#include "records/trajectory.h"

using T = Encode::Build::OUTensorizer;
using Record = records::trajectory::Trajectory;
using Team = Encode::Build::TeamState;

// A table entry as an action index; the entries used here are all present.
static std::uint16_t action(int entry) { return static_cast<std::uint16_t>(entry); }

// Counts failed checks across the whole run, and main turns a nonzero count into the exit code.
static int failures = 0;

// The counter rises on each failed check but only the first 20 are printed, so a fault that
// repeats over thousands of fuzzed records does not flood the log.
static void check(bool ok, const char *what) {
  if (!ok && failures++ < 20) std::fprintf(stderr, "FAIL: %s\n", what);
}

static bool team_sane(const Team &team) {
  if (team.slot_count < 0 || team.slot_count > 6 || team.species_left_count > 149) return false;
  for (const auto &slot : team.slots) {
    if (slot.pool_size > Format::OU::max_pool_size) return false;
  }
  return true;
}

// Fixed cases for apply_action: it reports nothing when it ignores an action, so the checks look
// at the slots and the species list afterwards.
static void team_cases() {
  Team team;
  team.apply_action(T::n_actions);  // out of range
  team.apply_action(1);             // move for a species with no member
  check(team.slot_count == 0 && team.species_left_count == 149, "ignored actions change nothing");

  // Column 0 of a species' table row is the action that names the species; the other columns are
  // indexed by move.
  const std::uint8_t six[] = {10, 11, 13, 14, 129, 132};
  for (auto s : six) team.apply_action(action(T::SPECIES_MOVE_TABLE[s][0]));
  team.apply_action(action(T::SPECIES_MOVE_TABLE[1][0]));  // a seventh member
  check(team.slot_count == 6 && team.species_left_count == 143, "a seventh member is not added");
  // With 10 and 11 taken, index 8 still holds species 9 and index 9 moves on to 12. Filling the
  // gap from the end of the list would fail here.
  check(team.species_left[0] == 1 && team.species_left[9] == 12, "species left keep their order");

  // Species 132 was named last of the six, so it sits in slot 5. One move empties its pool, which
  // is why the repeat must leave move_count at 1.
  const std::uint16_t transform = action(T::SPECIES_MOVE_TABLE[132][144]);
  team.apply_action(transform);
  team.apply_action(transform);  // no longer open
  const auto &ditto = team.slots[5];
  check(ditto.species == 132 && ditto.pool_size == 0 && ditto.move_count == 1, "a move is taken once");
  check(!team.can_apply(transform) && !team.can_apply(action(T::SPECIES_MOVE_TABLE[1][0])),
        "nothing more fits");

  // Repeated species: moves go to the first member of that species.
  Team twice;
  // Action 0 names species 1 and action 1 is the first move of its pool. The second 0 still adds a
  // member, so a species may fill two slots.
  twice.apply_action(0);
  twice.apply_action(0);
  twice.apply_action(1);
  check(twice.slot_count == 2 && twice.slots[0].move_count == 1 && twice.slots[1].move_count == 0,
        "moves go to the first member of a species");
}

// Random records leaning towards legal-looking actions: species actions, moves
// of species already named, a little noise.
static void fuzz(std::uint64_t seed, int records) {
  // Each output array lies between runs of 64 sentinel entries, and the single values have such a
  // run on both sides too, so a stray write next to any of them shows.
  constexpr std::size_t steps = T::n_steps, width = Encode::Build::build_max_actions, guard = 64;
  constexpr std::int64_t sentinel = 0x5a5a5a5a5a5a5a5a;
  std::vector<std::int64_t> action(steps + 2 * guard), mask(steps * width + 2 * guard), ints(2 + 4 * guard);
  std::vector<float> floats(steps + 2 + 4 * guard);
  const float fsentinel = -12345.0f;
  std::mt19937_64 gen(seed);
  int good = 0, bad = 0;
  for (int n = 0; n < records; ++n) {
    // Refilled for each record, because the previous one, even if refused, may have left values
    // behind.
    std::fill(action.begin(), action.end(), sentinel);
    std::fill(mask.begin(), mask.end(), sentinel);
    std::fill(ints.begin(), ints.end(), sentinel);
    std::fill(floats.begin(), floats.end(), fsentinel);
    Record record;
    // Follows the record as it is generated, so that later steps can be chosen to fit the team
    // named so far.
    Team team;
    // About three records in four use all steps; the rest stop early, and their remaining steps
    // get random actions with policy 0.
    const std::size_t used = gen() % 4 ? steps : gen() % steps;
    for (std::size_t t = 0; t < steps; ++t) {
      auto &step = record.steps[t];
      auto r = gen() % 100;
      if (t >= used || r < 3) {
        step.action = static_cast<std::uint16_t>(gen());
      } else if (r < 6) {
        // A species drawn without looking at the team, so it may already be a member or come when
        // the six slots are full.
        step.action = static_cast<std::uint16_t>(T::SPECIES_MOVE_TABLE[1 + gen() % 149][0]);
      } else {
        // Members that can still take a move: fewer than four taken and something left in the
        // pool.
        std::size_t open = 0;
        for (std::size_t i = 0; i < team.filled(); ++i)
          open += team.slots[i].move_count < 4 && team.slots[i].pool_size > 0;
        // Names a new species when no member is open, otherwise one time in four, so that species
        // and move actions interleave.
        if (team.slot_count < 6 && (open == 0 || gen() % 4 == 0)) {
          step.action = static_cast<std::uint16_t>(
              T::SPECIES_MOVE_TABLE[team.species_left[gen() % team.species_left_count]][0]);
        } else if (open > 0) {
          const Team::Slot *slot = nullptr;
          // Takes the open member with number pick. With pick 1 the first open member lowers it to
          // 0 and the second is chosen; the unsigned counter then wraps, so no later member
          // matches. Testing for open first keeps closed members from using up the count.
          for (std::size_t pick = gen() % open, i = 0; i < team.filled(); ++i) {
            if (team.slots[i].move_count < 4 && team.slots[i].pool_size > 0 && pick-- == 0)
              slot = &team.slots[i];
          }
          step.action = static_cast<std::uint16_t>(
              T::SPECIES_MOVE_TABLE[slot->species][slot->move_pool[gen() % slot->pool_size]]);
        } else {
          // Reached only with six members and none open: nothing legal is left, so a member's
          // species is named again.
          step.action =
              static_cast<std::uint16_t>(T::SPECIES_MOVE_TABLE[team.slots[gen() % team.filled()].species][0]);
        }
      }
      // Noise is applied as well, since the team ignores what does not fit.
      team.apply_action(step.action);
      // Used steps get a nonzero policy nine times in ten; the zeros among them give the
      // tensoriser records to judge that break off in the middle.
      step.policy = t < used && gen() % 10 ? static_cast<std::uint16_t>(1 + gen() % 65535) : 0;
    }
    // The pointers skip the leading guard, and each single value starts one guard after the end of
    // the field before it: the first one in floats is at steps + 2 * guard, the next at steps + 3
    // * guard + 1.
    Encode::Build::Row row{action.data() + guard,
                           mask.data() + guard,
                           floats.data() + guard,
                           floats.data() + steps + 2 * guard,
                           floats.data() + steps + 3 * guard + 1,
                           ints.data() + guard,
                           ints.data() + 2 * guard + 1};
    // BadTrajectory is the only refusal accepted; another exception would leave the function and
    // end the test.
    try {
      Encode::Build::tensorize(record, row);
      ++good;
      for (std::size_t t = 0; t < steps; ++t) {
        const std::int64_t *m = row.mask + t * width;
        bool in_range = true;
        for (std::size_t k = 0; k < width; ++k) in_range &= m[k] >= -1 && m[k] < std::int64_t(T::n_actions);
        check(in_range, "mask entries are actions or -1");
        // An action of -1 marks a step without a choice to compare; otherwise the choice must be
        // entry 0 of that step's mask.
        check(row.action[t] == -1 || row.action[t] == m[0], "chosen action first");
      }
    } catch (const Encode::Build::BadTrajectory &) {
      ++bad;
    }
    // Checked after refused records too, as a refusal may come when part of the row is already
    // written.
    bool intact = true;
    for (std::size_t k = 0; k < guard; ++k) {
      intact &= action[k] == sentinel && action[guard + steps + k] == sentinel;
      intact &= mask[k] == sentinel && mask[guard + steps * width + k] == sentinel;
      intact &= ints[k] == sentinel && ints[guard + 1 + k] == sentinel && ints[2 * guard + 2 + k] == sentinel;
      intact &= floats[k] == fsentinel && floats[guard + steps + k] == fsentinel;
      intact &=
          floats[steps + 2 * guard + 1 + k] == fsentinel && floats[steps + 3 * guard + 2 + k] == fsentinel;
    }
    check(intact, "nothing written outside the row");
  }
  // Without accepted records the mask checks would never have run, and without refused ones the
  // refusal path would be untested.
  check(good > 0 && bad > 0, "both accepted and refused records were met");
}

// Replays random records straight on a team: the slots never overflow.
static void team_fuzz(std::uint64_t seed, int records) {
  std::mt19937 gen(seed);
  for (int n = 0; n < records; ++n) {
    Team team;
    // Numbers up to 3799 go a little past the 3749 actions, so some are out of range, and 40 of
    // them are far more than a team can take.
    for (int t = 0; t < 40; ++t) team.apply_action(static_cast<std::uint16_t>(gen() % 3800));
    check(team_sane(team), "team state stays within its slots");
  }
}

// Every (species, move) the engine's pools give has the action the module's
// table gives it, and the two count the same actions.
static void numbering_matches_engine() {
  // Indexed by species number, so entry 0 stays zero and unused.
  std::array<std::uint8_t, PKMN_GEN1_SPECIES_COUNT + 1> sizes{};
  const std::uint8_t *pools[PKMN_GEN1_SPECIES_COUNT + 1] = {};
  for (std::size_t s = 1; s < sizes.size(); ++s) {
    sizes[s] = static_cast<std::uint8_t>(pkmn_gen1_ou_pool(static_cast<std::uint8_t>(s), &pools[s]));
  }
  check(records::trajectory::action_count(sizes) == T::n_actions,
        "engine pools give the module's action count");
  const auto first = records::trajectory::species_actions(sizes);
  for (std::size_t s = 1; s < sizes.size(); ++s) {
    // A species with an empty pool has no actions, so there is no number to compare.
    if (!sizes[s]) continue;
    check(T::SPECIES_MOVE_TABLE[s][0] == first[s], "species action as the writer numbers it");
    for (std::size_t k = 0; k < sizes[s]; ++k) {
      // A pool's moves follow their species action in pool order: if first[s] is 23, the move at k
      // = 0 is action 24.
      check(T::SPECIES_MOVE_TABLE[s][pools[s][k]] == static_cast<std::int32_t>(first[s] + 1 + k),
            "move action as the writer numbers it");
    }
  }
}

int main() {
  // Run first because the cases after it take their actions from this table.
  numbering_matches_engine();
  team_cases();
  fuzz(1, 20000);
  team_fuzz(2, 20000);
  std::printf("%s\n", failures ? "build tensorize: FAILED" : "build tensorize: ok");
  return failures ? 1 : 0;
}
