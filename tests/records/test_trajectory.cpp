// The trajectory record's reader and writer, and the action numbering
// checked against the engine's OU pools, from which the writer tool numbers.
#include <array>
#include <cstdint>

#include "check.h"
#include "pkmn_gen1_data.h"
#include "records/trajectory.h"

namespace tr = records::trajectory;

int main() {
  {
    std::array<std::uint8_t, tr::record_size> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 1);
    tr::Trajectory t;
    t.read(bytes.data());
    CHECK_EQ(t.kind, bytes[0]);
    CHECK_EQ(t.score, bytes[1]);
    CHECK_EQ(t.value, bytes[2] | bytes[3] << 8);
    CHECK_EQ(t.steps[0].action, bytes[4] | bytes[5] << 8);
    CHECK_EQ(t.steps[30].policy, bytes[126] | bytes[127] << 8);
    std::array<std::uint8_t, tr::record_size> again{};
    t.write(again.data());
    check::that(again == bytes, "written bytes are the bytes read");
  }
  {
    std::array<std::uint8_t, PKMN_GEN1_SPECIES_COUNT + 1> sizes{};
    for (std::size_t s = 1; s < sizes.size(); ++s) {
      const std::uint8_t *moves = nullptr;
      sizes[s] = static_cast<std::uint8_t>(pkmn_gen1_ou_pool(static_cast<std::uint8_t>(s), &moves));
    }
    const auto first = tr::species_actions(sizes);
    // The figures the trajectory files are written against.
    CHECK_EQ(tr::action_count(sizes), 3749);
    CHECK_EQ(first[1], 0);
    CHECK_EQ(first[2], 23);
    CHECK_EQ(first[3], 46);
    CHECK_EQ(first[113], 2796);
    CHECK_EQ(first[149], 3719);
    CHECK_EQ(first[149] + sizes[149], 3748);
  }
  {
    // Species without a pool take no index; compile-time use.
    constexpr std::array<std::uint8_t, 4> sizes{0, 2, 0, 1};
    constexpr auto first = tr::species_actions(sizes);
    static_assert(first[1] == 0 && first[3] == 3 && tr::action_count(sizes) == 5);
  }
  return check::finish("trajectory");
}
