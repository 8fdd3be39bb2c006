// The trajectory record's reader and writer, and the action numbering.
#include <array>
#include <cstdint>

#include "check.h"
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
    // Species without a pool take no index; each pool follows its species
    // action. Usable at compile time, as the module's tables use it.
    constexpr std::array<std::uint8_t, 4> sizes{0, 2, 0, 1};
    constexpr auto first = tr::species_actions(sizes);
    static_assert(first[1] == 0 && first[3] == 3 && tr::action_count(sizes) == 5);
  }
  return check::finish("trajectory");
}
