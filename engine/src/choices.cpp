// The legal choices of a player, in the order the records' policies follow:
// switches to the living bench members by position, then the usable moves
// by slot; one forced choice while locked; Struggle when no move is usable.
#include "battle.h"

namespace gen1::engine {

namespace {

// A choice holds its kind in the low two bits and a slot or position above them.
constexpr uint8_t CHOICE_PASS = 0;

// Appends after the first n entries and returns the new count, stopping quietly when out is full.
// Positions start at 2 because position 1 is the active Pokemon.
uint8_t list_switches(const uint8_t *b, int player, pkmn_choice *out, size_t len, uint8_t n) {
  const uint8_t *s = b + player * SIDE_SIZE;
  for (int slot = 2; slot <= 6 && n < len; slot++) {
    uint8_t e = s[ORDER + slot - 1];
    // Order entries are 1-based party numbers; anything outside 1 to 6 would index past the party
    // records.
    if (e < 1 || e > 6) continue;
    if (ld16(s + (e - 1) * POKEMON_SIZE + P_HP) == 0) continue;
    out[n++] = uint8_t(slot << 2 | PKMN_CHOICE_SWITCH);
  }
  return n;
}

}  // namespace

uint8_t list_choices(const uint8_t *b, int player, pkmn_choice_kind request, pkmn_choice *out, size_t len) {
  if (len == 0) return 0;
  if (request == PKMN_CHOICE_SWITCH) {
    uint8_t n = list_switches(b, player, out, len, 0);
    // There is room for this, since len 0 returned above.
    if (!n) out[n++] = CHOICE_PASS;
    return n;
  }
  if (request != PKMN_CHOICE_MOVE) {
    out[0] = CHOICE_PASS;
    return 1;
  }
  const uint8_t *s = b + player * SIDE_SIZE;
  const uint8_t *a = s + ACTIVE;
  uint64_t v = ld64(a + A_VOLATILES);
  // These locks allow no switch. The 5 is move slot 1 (1 << 2 | 1), but move_action ignores the
  // slot and repeats the last move or spends the recharge.
  if (v & (V_THRASHING | V_CHARGING | V_RECHARGING | V_RAGE)) {
    out[0] = 5;
    return 1;
  }
  uint8_t n = list_switches(b, player, out, len, 0);
  if (n >= len) return n;
  auto mv = [&](int i) {
    uint8_t m = a[A_MOVES + 2 * i];
    // An out-of-range move byte reads as an empty slot, which also ends the loops below.
    return m <= data::STRUGGLE ? m : uint8_t(0);
  };
  // Slots count from 1 here and 0 means none, hence the comparisons with i + 1.
  int disabled = int(field(v, DISABLED_SLOT_SHIFT, 3));
  if (mv(0) == 0) {
    // Choice 1 is a move with slot 0, which move_action turns into Struggle.
    out[n++] = 1;
    return n;
  }
  // Switches stay listed, but only one move entry follows. Bide without PP or disabled becomes
  // choice 1, while a binding move keeps its slot even at 0 PP. If no slot holds the locked move,
  // as when Metronome called it, the ordinary list applies.
  if (v & (V_BIDE | V_BINDING)) {
    uint8_t locked = (v & V_BIDE) ? data::BIDE : s[LAST_SELECTED];
    for (int i = 0; i < 4 && mv(i); i++) {
      if (mv(i) != locked) continue;
      if ((v & V_BIDE) && (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1))
        out[n++] = 1;
      else
        out[n++] = uint8_t((i + 1) << 2 | PKMN_CHOICE_MOVE);
      return n;
    }
  }
  uint8_t before = n;
  for (int i = 0; i < 4 && mv(i) && n < len; i++) {
    if (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1) continue;
    out[n++] = uint8_t((i + 1) << 2 | PKMN_CHOICE_MOVE);
  }
  if (n == before && n < len) out[n++] = 1;
  return n;
}

// What each player must choose now, from the battle alone.
void requests(Battle &bt, pkmn_choice_kind req[2]) {
  // Turn 0 keeps this pass for both sides, and update then starts the battle.
  req[0] = req[1] = PKMN_CHOICE_PASS;
  uint16_t t = ld16(bt.b + TURN);
  if (t == 0 || t >= MAX_TURN) return;
  if (!bt.alive(0) || !bt.alive(1)) return;
  bool f0 = bt.fainted(0), f1 = bt.fainted(1);
  // Only a side whose active Pokemon fainted picks a replacement; the other passes.
  if (f0 || f1) {
    if (f0) req[0] = PKMN_CHOICE_SWITCH;
    if (f1) req[1] = PKMN_CHOICE_SWITCH;
    return;
  }
  req[0] = req[1] = PKMN_CHOICE_MOVE;
}

namespace {

// Must accept exactly what list_switches lists. The slot comes straight from the caller's choice,
// so it is checked before it indexes the order bytes.
bool switch_ok(const uint8_t *s, int slot) {
  if (slot < 2 || slot > 6) return false;
  uint8_t e = s[ORDER + slot - 1];
  return e >= 1 && e <= 6 && ld16(s + (e - 1) * POKEMON_SIZE + P_HP) != 0;
}

}  // namespace

// Whether list_choices would list c: the same rules, without the list.
bool legal(const uint8_t *b, int player, pkmn_choice_kind req, pkmn_choice c) {
  const uint8_t *s = b + player * SIDE_SIZE;
  const int kind = c & 3, data = c >> 2;
  if (req == PKMN_CHOICE_SWITCH) {
    if (kind == PKMN_CHOICE_SWITCH) return switch_ok(s, data);
    if (c != CHOICE_PASS) return false;
    // Passing is legal only when nobody on the bench can come in.
    for (int slot = 2; slot <= 6; slot++)
      if (switch_ok(s, slot)) return false;
    return true;
  }
  if (req != PKMN_CHOICE_MOVE) return c == CHOICE_PASS;
  const uint8_t *a = s + ACTIVE;
  uint64_t v = ld64(a + A_VOLATILES);
  if (v & (V_THRASHING | V_CHARGING | V_RECHARGING | V_RAGE)) return c == 5;
  if (kind == PKMN_CHOICE_SWITCH) return switch_ok(s, data);
  if (kind != PKMN_CHOICE_MOVE) return false;
  auto mv = [&](int i) {
    uint8_t m = a[A_MOVES + 2 * i];
    return m <= data::STRUGGLE ? m : uint8_t(0);
  };
  if (mv(0) == 0) return c == 1;
  int disabled = int(field(v, DISABLED_SLOT_SHIFT, 3));
  if (v & (V_BIDE | V_BINDING)) {
    uint8_t locked = (v & V_BIDE) ? data::BIDE : s[LAST_SELECTED];
    for (int i = 0; i < 4 && mv(i); i++) {
      if (mv(i) != locked) continue;
      if ((v & V_BIDE) && (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1)) return c == 1;
      return data == i + 1;
    }
  }
  bool usable = false;
  for (int i = 0; i < 4 && mv(i); i++) {
    if (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1) continue;
    if (data == i + 1) return true;
    usable = true;
  }
  // Reached by Struggle and by unusable slots. Choice 9 (slot 2) with slot 2 disabled fails here
  // whether or not another move is usable.
  return !usable && c == 1;
}

}  // namespace gen1::engine
