#include "encode/frame.h"

#include <algorithm>
#include <cstring>

#include "encode/battle_features.h"
#include "pkmn/battle_view.h"
#include "pkmn/choices.h"

namespace Encode::Battle::Frame {

namespace {
void zero_floats(float *p, std::size_t n) { std::memset(p, 0, n * sizeof(float)); }

float fraction(PKMN::Pokemon p) {
  const std::uint16_t max = p.stat(0);
  // A zero maximum only comes from broken bytes; keep the input finite.
  return max ? static_cast<float>(p.hp()) / static_cast<float>(max) : 0.0f;
}
}  // namespace

void write(const Row &row, const pkmn_gen1_battle &battle, const pkmn_gen1_chance_durations &durations,
           pkmn_result result, const std::size_t limit[2]) {
  namespace C = Columns::Frame;
  constexpr std::size_t P = pokemon_in_dim;
  float *pokemon = row.at<C::pokemon>(), *active = row.at<C::active>(), *hp = row.at<C::hp>();
  // Listed before the row is zeroed: reading back the engine's list while
  // those stores drain would wait for all of them.
  const auto lists = PKMN::choices(battle.bytes, result);
  // One pass over the row's vectors, then only the living are written: a
  // reused row keeps nothing of the frame it held before.
  zero_floats(pokemon, Columns::frame[C::pokemon].per_row());
  zero_floats(active, Columns::frame[C::active].per_row());
  for (std::size_t p = 0; p < 2; ++p) {
    const PKMN::Side side = PKMN::side(battle.bytes, p);
    const PKMN::Duration duration(durations.bytes + 4 * p);
    for (std::size_t j = 0; j < 6; ++j) {
      float *vector = pokemon + (6 * p + j) * P;
      float *h = hp + 6 * p + j;
      // Order entries outside 1..6 name no party member: an empty position.
      if (!side.has(j) || side.at(j).hp() == 0) {
        *h = 0.0f;
        continue;
      }
      const PKMN::Pokemon member = side.at(j);
      *h = fraction(member);
      if (j == 0) Active::write(side.active(), duration, active + active_dim * p);
      Pokemon::write(member, duration.sleep(j), vector);
    }

    const PKMN::Choices &list = p == 0 ? lists.first : lists.second;
    std::int64_t *indices = row.at<C::choice_indices>() + 9 * p;
    std::fill(indices, indices + 9, Policy::none);
    // A limit past the engine's list gets only the entries that exist; the
    // rest keep the filler.
    const std::size_t count = std::min<std::size_t>(limit[p], list.size());
    for (std::size_t c = 0; c < count; ++c) indices[c] = Policy::choice(side, list[c]);
  }
}

}  // namespace Encode::Battle::Frame
