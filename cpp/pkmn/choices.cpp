#include "pkmn/choices.h"

#include <algorithm>

#include "pkmn.h"

namespace PKMN {

namespace {
Choices list(const pkmn_gen1_battle *battle, pkmn_player player, pkmn_choice_kind request) {
  Choices out;
  // Never let the engine write past our buffer, whatever it reports as its maximum.
  const std::size_t length = std::min<std::size_t>(PKMN_GEN1_MAX_CHOICES, max_choices);
  const std::size_t n = pkmn_gen1_battle_choices(battle, player, request, out.bytes.data(), length);
  out.count = std::min(n, length);
  return out;
}
}  // namespace

std::pair<Choices, Choices> choices(const std::uint8_t *battle, std::uint8_t result) {
  const auto *b = reinterpret_cast<const pkmn_gen1_battle *>(battle);
  return {list(b, 0, pkmn_result_p1(result)), list(b, 1, pkmn_result_p2(result))};
}

}  // namespace PKMN
