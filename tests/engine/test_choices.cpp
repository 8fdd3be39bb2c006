// Legal-choice lists in ordinary and locked states, the start of a battle,
// and rejection of illegal choices.
#include <algorithm>
#include <string>

#include "battle_fixture.h"
#include "random_battle.h"

using fx::Battle;
using fx::move;
using fx::swap;
using V = std::vector<pkmn_choice>;

namespace {

enum : uint8_t { TACKLE = 33, WRAP = 35, BIDE = 117, THUNDERBOLT = 85, SURF = 57, SPLASH = 150 };
// These are bit positions in the volatile word, used as shift counts by set_bit and not as masks.
constexpr int BIDE_BIT = 0, THRASH = 1, CHARGING = 4, BINDING = 5, RECHARGING = 11, RAGE = 12;

std::string show(const V &v) {
  std::string s = "[";
  for (auto c : v) s += std::to_string(c) + " ";
  return s + "]";
}
// Both arguments are copied into locals, so each is evaluated once even though the message prints
// them again. A wanted list with a comma in its braces must stand in parentheses, or the
// preprocessor splits it into extra arguments.
#define CHECK_LIST(got, want)                                                                               \
  do {                                                                                                      \
    V g_ = (got), w_ = (want);                                                                              \
    check::that(g_ == w_, std::string(__FILE__) + ":" + std::to_string(__LINE__) + ": " + #got + ": got " + \
                              show(g_) + " want " + show(w_));                                              \
  } while (0)

// Player 1: Starmie with four moves, a living bench member at position 1, a
// fainted one at 2 and an empty position 3-5.
Battle setup() {
  Battle bt({{121, {TACKLE, WRAP, BIDE, SURF}}, {25, {THUNDERBOLT}}, {26, {THUNDERBOLT}}}, {{113, {SPLASH}}});
  bt.start();
  // Byte 18 of a party record is its 16-bit HP. Party indexes count from 0 while swap() counts
  // from 1, so this member is the one swap(3) names and swap(2) stays the one legal switch.
  fx::st16(bt.at(fx::party(0, 2) + 18), 0);
  return bt;
}

void set_bit(Battle &bt, int bit) { bt.set_vol(0, bt.vol(0) | (1ull << bit)); }

// One row of the table: prepare edits a fresh setup() battle, then player 1's list for the request
// must equal want, order included.
struct Case {
  const char *name;
  void (*prepare)(Battle &);
  pkmn_choice_kind request;
  V want;
};

// In the expected lists switches come before moves. A move choice is slot << 2 | 1, so 5 is slot 1
// (1 << 2 | 1) and 1 is slot 0, which stands for Struggle.
const Case CASES[] = {
    {"ordinary", [](Battle &) {}, PKMN_CHOICE_MOVE, {swap(2), move(1), move(2), move(3), move(4)}},
    {"pass request", [](Battle &) {}, PKMN_CHOICE_PASS, {0}},
    {"unknown request", [](Battle &) {}, 3, {0}},
    {"switch request", [](Battle &) {}, PKMN_CHOICE_SWITCH, {swap(2)}},
    {"switch request, bench fainted",
     [](Battle &bt) { fx::st16(bt.at(fx::party(0, 1) + 18), 0); },
     PKMN_CHOICE_SWITCH,
     {0}},
    {"out-of-range order entries are empty",
     [](Battle &bt) {
       // The order bytes at 176 hold party numbers counted from 1. Values 7 and 255 name no member
       // of a party of six, so they must be skipped and not used as an index.
       bt.at(fx::side(0) + 176)[3] = 7;
       bt.at(fx::side(0) + 176)[4] = 255;
     },
     PKMN_CHOICE_SWITCH,
     {swap(2)}},
    {"no PP: struggle",
     [](Battle &bt) {
       // Move slots are pairs of bytes, id then PP, starting at offset 24. Offset 25 is therefore
       // the first PP and a step of 2 reaches the next.
       for (int s = 0; s < 4; s++) bt.at(fx::active(0) + 25)[2 * s] = 0;
     },
     PKMN_CHOICE_MOVE,
     {swap(2), 1}},
    {"empty first slot: struggle",
     [](Battle &bt) { bt.at(fx::active(0) + 24)[0] = 0; },
     PKMN_CHOICE_MOVE,
     {swap(2), 1}},
    {"stops at the first empty slot",
     [](Battle &bt) { bt.at(fx::active(0) + 24)[2] = 0; },
     PKMN_CHOICE_MOVE,
     {swap(2), move(1)}},
    {"out-of-range move is an empty slot",
     [](Battle &bt) { bt.at(fx::active(0) + 24)[4] = 200; },
     PKMN_CHOICE_MOVE,
     {swap(2), move(1), move(2)}},
    {"disabled slot 2",
     [](Battle &bt) { bt.set_vol(0, bt.vol(0) | (2ull << 56) | (3ull << 48)); },
     PKMN_CHOICE_MOVE,
     {swap(2), move(1), move(3), move(4)}},
    {"recharging", [](Battle &bt) { set_bit(bt, RECHARGING); }, PKMN_CHOICE_MOVE, {5}},
    {"thrashing", [](Battle &bt) { set_bit(bt, THRASH); }, PKMN_CHOICE_MOVE, {5}},
    {"charging", [](Battle &bt) { set_bit(bt, CHARGING); }, PKMN_CHOICE_MOVE, {5}},
    {"rage", [](Battle &bt) { set_bit(bt, RAGE); }, PKMN_CHOICE_MOVE, {5}},
    {"bide", [](Battle &bt) { set_bit(bt, BIDE_BIT); }, PKMN_CHOICE_MOVE, {swap(2), move(3)}},
    {"bide without PP",
     [](Battle &bt) {
       set_bit(bt, BIDE_BIT);
       // Offset 25 + 4 is the PP of slot 3, Bide. The lock does not fall back to the other slots,
       // which still have PP; it leaves Struggle.
       bt.at(fx::active(0) + 25)[4] = 0;
     },
     PKMN_CHOICE_MOVE,
     {swap(2), 1}},
    {"bide disabled",
     [](Battle &bt) {
       set_bit(bt, BIDE_BIT);
       // The top byte names the disabled slot, here 3, the one that holds Bide.
       bt.set_vol(0, bt.vol(0) | (3ull << 56) | (3ull << 48));
     },
     PKMN_CHOICE_MOVE,
     {swap(2), 1}},
    {"binding follows the selected move",
     [](Battle &bt) {
       set_bit(bt, BINDING);
       // Byte 182 of the side holds the selected move. Wrap sits in slot 2, so the lock lists
       // move(2).
       bt.at(fx::side(0))[182] = WRAP;
     },
     PKMN_CHOICE_MOVE,
     {swap(2), move(2)}},
    {"binding without PP keeps the slot",
     [](Battle &bt) {
       set_bit(bt, BINDING);
       bt.at(fx::side(0))[182] = WRAP;
       // Offset 25 + 2 is the PP of slot 2. Unlike Bide, binding keeps its slot at 0 PP and gives
       // no Struggle.
       bt.at(fx::active(0) + 25)[2] = 0;
     },
     PKMN_CHOICE_MOVE,
     {swap(2), move(2)}},
    {"binding with the move not found",
     [](Battle &bt) {
       set_bit(bt, BINDING);
       // Move 99 is in none of the four slots, so the lock has nothing to point at and the
       // ordinary list comes back.
       bt.at(fx::side(0))[182] = 99;
     },
     PKMN_CHOICE_MOVE,
     {swap(2), move(1), move(2), move(3), move(4)}},
};

void illegal_choices_change_nothing() {
  Battle bt = setup();
  // In order: no fifth slot, a fainted member, an empty position, the active Pokemon itself, a
  // pass under a move request, two bytes of unknown kind (0xFF & 3 is 3), and Struggle while moves
  // still have PP.
  const pkmn_choice bad[] = {move(5), swap(3), swap(4), swap(1), 0, 3, 0xFF, 1};
  for (pkmn_choice c : bad) {
    pkmn_gen1_battle before = bt.b;
    CHECK_EQ(bt.update(c, move(1)), PKMN_RESULT_ERROR);
    CHECK(std::memcmp(&before, &bt.b, sizeof before) == 0);
    CHECK_EQ(bt.update(move(1), c), PKMN_RESULT_ERROR);
    CHECK(std::memcmp(&before, &bt.b, sizeof before) == 0);
  }
  // A recharging Pokemon can only give slot 1.
  set_bit(bt, RECHARGING);
  // The two refusals must come before the accepted update, which moves the battle on from the
  // recharging state.
  CHECK_EQ(bt.update(move(2), move(1)), PKMN_RESULT_ERROR);
  CHECK_EQ(bt.update(swap(2), move(1)), PKMN_RESULT_ERROR);
  CHECK(bt.update(move(1), move(1)) != PKMN_RESULT_ERROR);
}

void start_of_battle() {
  Battle bt({{121, {SURF}}, {25, {THUNDERBOLT}}}, {{113, {SPLASH}}});
  CHECK_EQ(bt.update(move(1), 0), PKMN_RESULT_ERROR);  // only passes before the start
  CHECK_EQ(fx::ld16(bt.at(368)), 0);
  // The low four bits are the result type, bits 4-5 player 1's request and bits 6-7 player 2's.
  // 0x50 is 01 01 0000: the battle goes on and both must move.
  CHECK_EQ(bt.start(), 0x50);
  CHECK_EQ(fx::ld16(bt.at(368)), 1);
  CHECK(std::memcmp(bt.at(fx::active(0)), bt.at(fx::party(0, 0)), 10) == 0);  // stats
  CHECK_EQ(bt.at(fx::active(0))[10], 121);
  // The first type is in the low nibble and the second in the high one: Water 9, Psychic 12, so 12
  // << 4 | 9 = 0xC9.
  CHECK_EQ(bt.at(fx::active(0))[11], 0xC9);  // Water/Psychic
  CHECK(std::memcmp(bt.at(fx::active(0) + 24), bt.at(fx::party(0, 0) + 10), 8) == 0);
  // Switching swaps order positions; the party never moves.
  CHECK_EQ(bt.update(swap(2), move(1)), 0x50);
  CHECK_EQ(bt.at(fx::side(0) + 176)[0], 2);
  CHECK_EQ(bt.at(fx::side(0) + 176)[1], 1);
  CHECK_EQ(bt.at(fx::active(0))[10], 25);
  CHECK_EQ(fx::ld16(bt.at(368)), 2);
}

// A side that has nothing left loses; both at once is a draw.
void end_of_battle() {
  // Explosion from a faster last Pokemon KOs both.
  Battle bt({{76, {153}, 100}}, {{25, {SPLASH}, 5}});
  bt.start();
  pkmn_result r = 0x50;
  // The turn limit makes a battle that does not end fail the next check instead of looping
  // forever.
  for (int t = 0; t < 10 && r == 0x50; t++) r = bt.update(move(1), move(1));
  CHECK_EQ(r, PKMN_RESULT_TIE);
  CHECK_EQ(bt.update(0, 0), PKMN_RESULT_TIE);  // and stays over
  CHECK_EQ(bt.update(move(1), 0), PKMN_RESULT_ERROR);

  // A fainted active Pokemon with a bench asks for a switch, the other passes.
  Battle b2({{128, {69}}}, {{25, {SPLASH}, 5}, {26, {SPLASH}}});
  b2.start();
  r = 0x50;
  for (int t = 0; t < 10 && r == 0x50; t++) r = b2.update(move(1), move(1));
  // 0x80 is 10 00 0000: player 2 must switch and player 1 passes.
  CHECK_EQ(r, 0x80);
  CHECK_LIST(b2.choices(1, pkmn_result_p2(r)), (V{swap(2)}));
  CHECK_LIST(b2.choices(0, pkmn_result_p1(r)), (V{0}));
  CHECK_EQ(b2.update(move(1), swap(2)), PKMN_RESULT_ERROR);
  CHECK_EQ(b2.update(0, swap(2)), 0x50);
  CHECK_EQ(b2.at(fx::active(1))[10], 26);
}

}  // namespace

// The update accepts exactly the listed choices: every choice byte, for each
// player, in every state random battles reach (wild teams: every move, so
// Bide, binding, thrashing, charging and Disable locks too), the other
// player choosing from its list.
void accepted_is_listed() {
  rb::Rng rng{77};
  long states = 0;
  for (int n = 0; n < 200; n++) {
    pkmn_gen1_team t1 = rb::wild_team(rng), t2 = rb::wild_team(rng);
    pkmn_gen1_battle b;
    pkmn_gen1_battle_build(&b, &t1, &t2, rng.next());
    pkmn_gen1_battle_options o{};
    pkmn_result r = pkmn_gen1_battle_update(&b, 0, 0, &o);
    for (int turn = 0; turn < 80 && pkmn_result_type(r) == PKMN_RESULT_NONE; turn++, states++) {
      // Nine entries hold the longest list, five switches and four moves.
      pkmn_choice lists[2][9];
      uint8_t k[2];
      for (int p = 0; p < 2; p++)
        k[p] = pkmn_gen1_battle_choices(&b, pkmn_player(p), p ? pkmn_result_p2(r) : pkmn_result_p1(r),
                                        lists[p], 9);
      for (int p = 0; p < 2; p++) {
        for (int c = 0; c < 256; c++) {
          // An accepted choice changes the battle and may change the options, so each try runs on
          // copies and b stays at the state under test.
          pkmn_gen1_battle copy = b;
          pkmn_gen1_battle_options oc = o;
          // The other side gives the first entry of its own list, so a refusal can be blamed on
          // the byte being tried.
          pkmn_choice mine = pkmn_choice(c), other = lists[1 - p][0];
          bool accepted =
              pkmn_gen1_battle_update(&copy, p ? other : mine, p ? mine : other, &oc) != PKMN_RESULT_ERROR;
          bool listed = std::find(lists[p], lists[p] + k[p], mine) != lists[p] + k[p];
          if (accepted != listed) {
            check::that(false, "battle " + std::to_string(n) + " turn " + std::to_string(turn) + " player " +
                                   std::to_string(p + 1) + " choice " + std::to_string(c) +
                                   (listed ? ": listed, refused" : ": accepted, not listed"));
            return;
          }
        }
      }
      r = pkmn_gen1_battle_update(&b, lists[0][rng.below(k[0])], lists[1][rng.below(k[1])], &o);
    }
  }
  // Guards against passing on too few positions; 200 battles of at most 80 updates give no more
  // than 16000.
  CHECK(states > 5000);
}

int main() {
  accepted_is_listed();
  for (const Case &c : CASES) {
    Battle bt = setup();
    c.prepare(bt);
    V got = bt.choices(0, c.request);
    check::that(got == c.want, std::string(c.name) + ": got " + show(got) + " want " + show(c.want));
  }
  // A zero-length buffer gets nothing; a short one is never overrun.
  {
    Battle bt = setup();
    // The 0xAA filler shows whether a byte past the given length was written. With length 1 the
    // return value is the count written, 1, not the five choices available.
    pkmn_choice out[2] = {0xAA, 0xAA};
    CHECK_EQ(pkmn_gen1_battle_choices(&bt.b, 0, PKMN_CHOICE_MOVE, out, 0), 0);
    CHECK_EQ(pkmn_gen1_battle_choices(&bt.b, 0, PKMN_CHOICE_MOVE, out, 1), 1);
    CHECK_EQ(out[1], 0xAA);
  }
  illegal_choices_change_nothing();
  start_of_battle();
  end_of_battle();
  return check::finish("choices");
}
