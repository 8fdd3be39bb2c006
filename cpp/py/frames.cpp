#include "py/frames.h"

#include <cstring>

#include "pkmn/choices.h"
#include "py/replay.h"

namespace Py::Battle {

Frames::Frames(std::size_t n)
    : Target(n),
      battle(make_array<std::uint8_t>({n, 384})),
      durations(make_array<std::uint8_t>({n, 8})),
      result(make_array<std::uint8_t>({n, 1})),
      choices(make_array<std::uint8_t>({n, 2, 9})) {
  Target::clear();
  zero(battle);
  zero(durations);
  zero(result);
  zero(choices);
}

Frames Frames::from_bytes(const pybind11::bytes &data, std::size_t size) {
  Frames frames(size);
  frames.uncompress_from_bytes(data);
  return frames;
}

void Frames::uncompress_from_bytes(const pybind11::bytes &data) {
  const auto record = parse_record(data, size, "from_bytes");
  std::uint8_t *pb = take(battle);
  std::uint8_t *pd = take(durations);
  std::uint8_t *pr = take(result);
  std::uint8_t *pc = take(choices);
  replay(record, [&](std::size_t i, const pkmn_gen1_battle &b, const pkmn_gen1_chance_durations &d,
                     pkmn_result r, const Update &u, float s) {
    Target::write(i, u, s);
    std::memcpy(pb + 384 * i, b.bytes, 384);
    std::memcpy(pd + 8 * i, d.bytes, 8);
    const auto lists = PKMN::choices(b.bytes, r);
    std::uint8_t *row = pc + 18 * i;
    for (std::size_t j = 0; j < lists.first.size(); ++j) row[j] = lists.first[j];
    for (std::size_t j = 0; j < lists.second.size(); ++j) row[9 + j] = lists.second[j];
    pr[i] = r;
  });
}

}  // namespace Py::Battle
