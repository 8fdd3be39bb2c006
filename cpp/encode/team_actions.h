#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "encode/dims.h"
#include "format/format.h"
#include "records/trajectory.h"

namespace Encode::Build {

// The one format teams are built in.
using OU = Format::OU;

namespace detail {

constexpr std::size_t action_count() { return records::trajectory::action_count(OU::MOVE_POOL_SIZES); }

// Species actions and move actions in the trajectory files' one index space
// (records::trajectory::species_actions): for each species with a pool, its
// species action (s, 0), then (s, m) for each move of its pool.
constexpr auto make_species_move_list() {
  std::array<std::pair<std::uint8_t, std::uint8_t>, action_count()> list{};
  constexpr auto first = records::trajectory::species_actions(OU::MOVE_POOL_SIZES);
  for (std::size_t s = 1; s < OU::species_count; ++s) {
    if (OU::MOVE_POOL_SIZES[s] == 0) continue;
    list[first[s]] = {static_cast<std::uint8_t>(s), 0};
    for (std::size_t k = 0; k < OU::MOVE_POOL_SIZES[s]; ++k)
      list[first[s] + 1 + k] = {static_cast<std::uint8_t>(s), OU::MOVE_POOLS[s][k]};
  }
  return list;
}

template <typename List>
constexpr auto make_species_move_table(const List &list) {
  std::array<std::array<std::int32_t, OU::move_count>, OU::species_count> table{};
  for (auto &row : table) row.fill(-1);
  for (std::size_t i = 0; i < list.size(); ++i)
    table[list[i].first][list[i].second] = static_cast<std::int32_t>(i);
  return table;
}

// The longest candidate list a well-formed record can meet. With k members
// and species still to pick, a step offers the species left and every open
// move; members' pools are largest before any move is taken. With a full team
// only moves remain, and the lead choice offers the members.
constexpr std::size_t longest_candidate_list() {
  auto sizes = OU::MOVE_POOL_SIZES;
  std::sort(sizes.begin(), sizes.end(), [](auto a, auto b) { return a > b; });
  std::size_t best = OU::team_size, moves = 0;
  for (std::size_t k = 0; k <= OU::team_size; ++k) {
    std::size_t species = k < OU::team_size ? OU::legal_count - k : 0;
    best = std::max(best, species + moves);
    if (k < OU::team_size) moves += sizes[k];
  }
  return best;
}

}  // namespace detail

// Flattens team building into action indices: entry i of SPECIES_MOVE_LIST is
// the (species, move) pair of action i, move 0 meaning "add this species";
// SPECIES_MOVE_TABLE is its inverse, -1 where a pair is no action.
struct OUTensorizer {
  using Format = OU;
  static constexpr std::size_t n_actions = detail::action_count();
  // Six species, four moves for each member, and the lead.
  static constexpr std::size_t n_steps = OU::team_size * (1 + OU::moves_per_member) + 1;
  static constexpr std::size_t max_actions = detail::longest_candidate_list();

  static constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, n_actions> SPECIES_MOVE_LIST =
      detail::make_species_move_list();
  static constexpr std::array<std::array<std::int32_t, OU::move_count>, OU::species_count>
      SPECIES_MOVE_TABLE = detail::make_species_move_table(SPECIES_MOVE_LIST);

  static constexpr bool table_inverts_list() {
    std::size_t entries = 0;
    for (std::size_t s = 0; s < OU::species_count; ++s) {
      for (std::size_t m = 0; m < OU::move_count; ++m) {
        auto i = SPECIES_MOVE_TABLE[s][m];
        if (i < 0) continue;
        ++entries;
        if (static_cast<std::size_t>(i) >= n_actions) return false;
        const auto &entry = SPECIES_MOVE_LIST[static_cast<std::size_t>(i)];
        if (entry.first != s || entry.second != m) return false;
      }
    }
    return entries == n_actions;
  }
};

static_assert(OUTensorizer::table_inverts_list());

static_assert(OUTensorizer::n_actions == 3749);
static_assert(OUTensorizer::n_steps == 31);
static_assert(OUTensorizer::n_steps == records::trajectory::step_count);
static_assert(OUTensorizer::max_actions == build_max_actions, "build_max_actions disagrees with the pools");
static_assert(OUTensorizer::SPECIES_MOVE_LIST[0] == std::pair<std::uint8_t, std::uint8_t>{1, 0});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[1] == std::pair<std::uint8_t, std::uint8_t>{1, 14});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[22] == std::pair<std::uint8_t, std::uint8_t>{1, 164});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[23] == std::pair<std::uint8_t, std::uint8_t>{2, 0});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[46] == std::pair<std::uint8_t, std::uint8_t>{3, 0});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[2796] == std::pair<std::uint8_t, std::uint8_t>{113, 0});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[3719] == std::pair<std::uint8_t, std::uint8_t>{149, 0});
static_assert(OUTensorizer::SPECIES_MOVE_LIST[3748] == std::pair<std::uint8_t, std::uint8_t>{149, 164});
static_assert(OUTensorizer::SPECIES_MOVE_TABLE[132][144] == 3304 &&
              OUTensorizer::SPECIES_MOVE_TABLE[132][0] == 3303);
static_assert(OUTensorizer::SPECIES_MOVE_TABLE[0][0] == -1 &&
              OUTensorizer::SPECIES_MOVE_TABLE[150][0] == -1 &&
              OUTensorizer::SPECIES_MOVE_TABLE[151][0] == -1 &&
              OUTensorizer::SPECIES_MOVE_TABLE[1][19] == -1);

}  // namespace Encode::Build
