/*
 * Produces engine teams from a member list or from a seed. build_team() checks each member against
 * the OU tables before the engine's builder fills its slot, while random_team() leaves the whole
 * draw to the engine. Failures surface as exceptions: std::invalid_argument for a bad list,
 * std::runtime_error for a failed draw.
 */
#include "live/team.h"

#include <algorithm>
#include <stdexcept>

#include "format/format.h"

namespace Live {

namespace {
// Searches only the first MOVE_POOL_SIZES[species] entries, so whatever lies past them never
// matches. species indexes both tables unchecked, so the caller must have validated it.
bool in_pool(unsigned species, int move) {
  const auto &pool = Format::OU::MOVE_POOLS[species];
  const std::size_t n = Format::OU::MOVE_POOL_SIZES[species];
  return std::find(pool.begin(), pool.begin() + n, move) != pool.begin() + n;
}
}  // namespace

pkmn_gen1_team build_team(const std::vector<Member> &members, const std::string &who) {
  // Always throws, so the code after each check can rely on its condition.
  auto fail = [&](const std::string &what) { throw std::invalid_argument(who + ": " + what); };
  if (members.empty() || members.size() > Format::OU::team_size) {
    fail("a team has 1 to 6 members, not " + std::to_string(members.size()));
  }
  pkmn_gen1_team team{};
  team.size = static_cast<std::uint8_t>(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member &m = members[i];
    const std::string where = "member " + std::to_string(i + 1) + ": ";
    // The order matters: the sign and range tests guard the table lookup, and a species with an
    // empty pool counts as not allowed.
    if (m.species < 0 || static_cast<std::size_t>(m.species) >= Format::OU::species_count ||
        Format::OU::MOVE_POOL_SIZES[static_cast<std::size_t>(m.species)] == 0) {
      fail(where + "species " + std::to_string(m.species) + " is not allowed in OU");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (members[j].species == m.species) {
        fail(where + "species " + std::to_string(m.species) + " is already member " + std::to_string(j + 1));
      }
    }
    if (m.moves.empty() || m.moves.size() > Format::OU::moves_per_member) {
      fail(where + "a member has 1 to 4 moves, not " + std::to_string(m.moves.size()));
    }
    // Slots beyond the given moves stay 0.
    std::uint8_t moves[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < m.moves.size(); ++k) {
      const int move = m.moves[k];
      if (!in_pool(static_cast<unsigned>(m.species), move)) {
        fail(where + "move " + std::to_string(move) + " is not in the OU pool of species " +
             std::to_string(m.species));
      }
      // Looks only at the k moves stored so far, so the zero padding cannot count as a duplicate.
      if (std::find(moves, moves + k, move) != moves + k) {
        fail(where + "move " + std::to_string(move) + " is given twice");
      }
      moves[k] = static_cast<std::uint8_t>(move);
    }
    pkmn_gen1_member member;
    pkmn_gen1_member_init(&member, static_cast<std::uint8_t>(m.species), 100, moves);
    if (int err = pkmn_gen1_member_build(&member, &team.members[i])) {
      fail(where + pkmn_gen1_build_error(err));
    }
  }
  return team;
}

pkmn_gen1_team random_team(std::uint64_t &seed) {
  pkmn_gen1_team team;
  // The engine updates the caller's seed through the pointer, so repeated calls on one variable
  // continue its sequence. On an error the uninitialised team is never returned.
  if (int err = pkmn_gen1_team_random_ou(&seed, &team)) {
    throw std::runtime_error(std::string("random OU team: ") + pkmn_gen1_build_error(err));
  }
  return team;
}

}  // namespace Live
