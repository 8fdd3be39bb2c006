/*
 * Builds a battle record in a growing byte buffer: the constructor writes the starting state, each
 * add() appends one turn and counts it, and bytes() closes a copy with that count and the final
 * result.
 */
#include "live/record.h"

#include <algorithm>
#include <stdexcept>

#include "records/battle_record.h"

namespace Live {

// The first 65535 % k entries take one extra each, which makes the sum exact: k = 4 gives share
// 16383 and rest 3, so 16384, 16384, 16384, 16383. k must not be 0, since it is the divisor.
void uniform(std::size_t k, std::uint16_t *out) {
  const std::size_t share = 65535 / k, rest = 65535 % k;
  for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<std::uint16_t>(share + (i < rest));
}

Recorder::Recorder(const pkmn_gen1_battle &start) {
  data_.reserve(records::battle::updates_offset + 64 * 51);
  records::battle::begin(data_, start.bytes);
}

void Recorder::add(const std::size_t k[2], pkmn_choice c1, pkmn_choice c2, const std::uint16_t *p1,
                   const std::uint16_t *p2, std::uint16_t value, std::uint32_t iterations) {
  records::battle::Record::Update u{};
  u.iterations = iterations;
  u.empirical_value = u.nash_value = value;
  const pkmn_choice chosen[2] = {c1, c2};
  const std::uint16_t *given[2] = {p1, p2};
  for (std::size_t p = 0; p < 2; ++p) {
    auto &player = u.players[p];
    player.k = static_cast<std::uint8_t>(k[p]);
    player.choice = chosen[p];
    if (given[p]) {
      std::copy(given[p], given[p] + k[p], player.empirical_policy.begin());
    } else {
      uniform(k[p], player.empirical_policy.data());
    }
    player.nash_policy = player.empirical_policy;
  }
  records::battle::append_update(data_, u);
  ++updates_;
}

std::vector<std::uint8_t> Recorder::bytes(pkmn_result result) const {
  // Only the copy is finished, so data_ stays open and turns can still be added after a call.
  std::vector<std::uint8_t> out = data_;
  if (!records::battle::finish(out.data(), out.size(), updates_, result)) {
    throw std::length_error("the battle is too long for one battle record");
  }
  return out;
}

}  // namespace Live
