#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "encode/dims.h"
#include "encode/team_actions.h"
#include "encode/team_state.h"
#include "records/trajectory.h"

namespace Encode::Build {

// A record that breaks the trajectory format: an action out of range, an
// action that is not legal where it stands, or a team of more than six.
struct BadTrajectory : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One row of the trajectory arrays, C-ordered: action [n_steps], mask
// [n_steps][build_max_actions], policy [n_steps], one value each for the rest.
struct Row {
  std::int64_t *action;
  std::int64_t *mask;
  float *policy;
  float *value;
  float *score;
  std::int64_t *start;
  std::int64_t *end;
};

namespace detail {
[[noreturn]] inline void bad_step(std::size_t t, std::uint16_t a, const char *why) {
  throw BadTrajectory("Bad trajectory: step " + std::to_string(t) + " action " + std::to_string(a) + " " +
                      why);
}
}  // namespace detail

// Writes one record into one row: per step the chosen action, its weight and
// its candidate list (the actions legal at that step, chosen one first, -1
// behind), replaying the record on a team of its own. Every step that is
// replayed must be legal where it stands; otherwise BadTrajectory is thrown
// and the row is left part-written. Nothing outside the row is written.
inline void tensorize(const records::trajectory::Trajectory &record, const Row &row) {
  using F = OU;
  using T = OUTensorizer;
  constexpr std::size_t n_steps = T::n_steps;
  constexpr std::size_t width = build_max_actions;
  static_assert(T::max_actions <= width);
  const auto &steps = record.steps;
  const auto &table = T::SPECIES_MOVE_TABLE;

  // The byte holds the score doubled: 0, 1 or 2.
  if (record.score > 2) {
    throw BadTrajectory("Bad trajectory: score byte " + std::to_string(record.score) + " is above 2");
  }

  auto is_species_action = [&](std::uint16_t a) {
    return a < T::n_actions && T::SPECIES_MOVE_LIST[a].second == 0;
  };

  std::size_t start = 0, end = 0;
  for (std::size_t t = 0; t < n_steps; ++t) {
    if (steps[t].policy == 0) continue;
    if (end == 0) start = t;
    end = t + 1;
  }
  const bool lead = end > 0 && is_species_action(steps[end - 1].action);
  // Species may be chosen up to the last species action before the final
  // step. A weight-0 step there counts like any scored step: it was chosen.
  std::size_t species_end = 0;
  for (std::size_t t = end > 0 ? end - 1 : 0; t-- > start;) {
    if (is_species_action(steps[t].action)) {
      species_end = t + 1;
      break;
    }
  }

  TeamState team;
  for (std::size_t t = 0; t < n_steps; ++t) {
    std::int64_t *mask = row.mask + t * width;
    const std::uint16_t a = steps[t].action;
    if (t < start || t >= end) {
      row.action[t] = -1;
      row.policy[t] = 0.0f;
      std::fill_n(mask, width, std::int64_t{-1});
      if (t < start) {
        if (a >= T::n_actions) detail::bad_step(t, a, "is out of range");
        if (!team.can_apply(a)) detail::bad_step(t, a, "is not legal here");
        team.apply_action(a);
      }
      continue;
    }
    if (a >= T::n_actions) detail::bad_step(t, a, "is out of range");
    row.action[t] = a;
    row.policy[t] = static_cast<float>(steps[t].policy) / 65535.0f;

    std::size_t n = 0;
    if (lead && t == end - 1) {
      for (std::size_t i = 0; i < team.filled(); ++i) mask[n++] = table[team.slots[i].species][0];
    } else {
      const bool species_phase = t < species_end;
      std::size_t count = species_phase ? team.species_left_count : 0;
      for (std::size_t i = 0; i < team.filled(); ++i) {
        const auto &slot = team.slots[i];
        if (slot.move_count < F::moves_per_member) count += slot.pool_size;
      }
      if (count > width) detail::bad_step(t, a, "has more candidates than build_max_actions");
      if (species_phase) {
        for (std::uint32_t i = 0; i < team.species_left_count; ++i)
          mask[n++] = table[team.species_left[i]][0];
      }
      for (std::size_t i = 0; i < team.filled(); ++i) {
        const auto &slot = team.slots[i];
        if (slot.move_count >= F::moves_per_member) continue;
        const auto &moves = table[slot.species];
        for (std::uint32_t k = 0; k < slot.pool_size; ++k) mask[n++] = moves[slot.move_pool[k]];
      }
    }
    std::int64_t *chosen = std::find(mask, mask + n, static_cast<std::int64_t>(a));
    if (chosen == mask + n) detail::bad_step(t, a, "is not among its candidates");
    std::swap(*chosen, mask[0]);
    std::fill(mask + n, mask + width, std::int64_t{-1});
    if (lead && t == end - 1) continue;  // the lead adds no member
    if (T::SPECIES_MOVE_LIST[a].second == 0 && team.slot_count >= static_cast<std::int32_t>(F::team_size)) {
      detail::bad_step(t, a, "adds a seventh member");
    }
    team.apply_action(a);
  }

  *row.start = static_cast<std::int64_t>(start);
  *row.end = static_cast<std::int64_t>(end);
  *row.value = static_cast<float>(record.value) / 65535.0f;
  *row.score = static_cast<float>(record.score) * 0.5f;
}

}  // namespace Encode::Build
