// The update's two paths: the unchecked one (pkmn_gen1_replay.h) gives the
// checked one's bytes, durations and result for every listed choice, and
// refuses what would leave the battle's records.
#include "pkmn_gen1_replay.h"
#include "random_battle.h"

namespace {

void same_as_checked() {
  CHECK(pkmn_gen1_battle_update_unchecked != nullptr);
  rb::Rng rng{41};
  uint64_t updates = 0;
  for (int n = 0; n < 300; ++n) {
    pkmn_gen1_team t1 = n % 2 ? rb::wild_team(rng) : rb::ou_team(rng);
    pkmn_gen1_team t2 = rb::ou_team(rng);
    pkmn_gen1_battle a, b;
    pkmn_gen1_battle_build(&a, &t1, &t2, rng.next());
    b = a;
    pkmn_gen1_battle_options oa{}, ob{};
    pkmn_result r = pkmn_gen1_battle_update(&a, 0, 0, &oa);
    CHECK_EQ(pkmn_gen1_battle_update_trusted(&b, 0, 0, &ob), r);
    while (pkmn_result_type(r) == PKMN_RESULT_NONE) {
      pkmn_choice c[2][9];
      const uint8_t k1 = pkmn_gen1_battle_choices(&a, 0, pkmn_result_p1(r), c[0], 9);
      const uint8_t k2 = pkmn_gen1_battle_choices(&a, 1, pkmn_result_p2(r), c[1], 9);
      const pkmn_choice c1 = c[0][rng.below(k1)], c2 = c[1][rng.below(k2)];
      pkmn_gen1_battle_options_set(&oa, nullptr, nullptr, nullptr);
      pkmn_gen1_battle_options_set(&ob, nullptr, nullptr, nullptr);
      r = pkmn_gen1_battle_update(&a, c1, c2, &oa);
      const pkmn_result r2 = pkmn_gen1_battle_update_unchecked(&b, c1, c2, &ob);
      ++updates;
      if (!check::that(
              r == r2 && !std::memcmp(&a, &b, sizeof a) && !std::memcmp(&oa, &ob, 8),
              "battle " + std::to_string(n) + " update " + std::to_string(updates) + ": the paths differ"))
        return;
    }
  }
  CHECK(updates > 10000);
}

// Refused without a change: a slot above 4, a position outside 2..6, a
// pass or an unknown kind under a move request. A choice in range but not
// listed (a move out of PP) is taken.
void unchecked_refusals() {
  rb::Rng rng{42};
  pkmn_gen1_team t1 = rb::ou_team(rng), t2 = rb::ou_team(rng);
  pkmn_gen1_battle start;
  pkmn_gen1_battle_build(&start, &t1, &t2, 7);
  pkmn_gen1_battle_options o{};
  CHECK_EQ(pkmn_gen1_battle_update(&start, 0, 0, &o), 0x50);
  const pkmn_choice bad[] = {5 << 2 | 1, 7 << 2 | 2, 1 << 2 | 2, 3, 0};
  for (pkmn_choice c : bad) {
    pkmn_gen1_battle b = start;
    check::that(pkmn_gen1_battle_update_unchecked(&b, c, 1 << 2 | 1, &o) == PKMN_RESULT_ERROR &&
                    !std::memcmp(&b, &start, sizeof b),
                "choice " + std::to_string(c) + " refused, nothing changed");
  }
  pkmn_gen1_battle b = start;
  b.bytes[rb::ACTIVE + 24 + 2 * 3 + 1] = 0;  // slot 4 out of PP
  const pkmn_gen1_battle no_pp = b;
  CHECK_EQ(pkmn_gen1_battle_update(&b, 4 << 2 | 1, 1 << 2 | 1, &o), PKMN_RESULT_ERROR);
  CHECK(pkmn_gen1_battle_update_unchecked(&b, 4 << 2 | 1, 1 << 2 | 1, &o) != PKMN_RESULT_ERROR);
  CHECK(std::memcmp(&b, &no_pp, sizeof b) != 0);
  CHECK_EQ(pkmn_gen1_battle_update_unchecked(nullptr, 0, 0, &o), PKMN_RESULT_ERROR);
}

}  // namespace

int main() {
  same_as_checked();
  unchecked_refusals();
  return check::finish("c_interface");
}
