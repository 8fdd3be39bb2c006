// Generation I singles battle engine.
#include "data.h"
#include "layout.h"
#include "pkmn.h"

using namespace gen1::layout;
using gen1::data::Effect;
using gen1::data::MOVES;
using gen1::data::Move;
namespace data = gen1::data;

extern "C" {
// Five switches plus four moves is the longest list list_choices can produce, which is why legal
// uses a buffer of nine.
const size_t PKMN_GEN1_MAX_CHOICES = 9;
}

namespace {

constexpr uint8_t CHOICE_PASS = 0;
constexpr int MAX_TURN = 1000;  // the battle is a draw once this turn would start

// Stage multipliers -6..+6 as numerator/denominator.
constexpr uint8_t STAGE_NUM[13] = {25, 28, 33, 40, 50, 66, 1, 15, 2, 25, 3, 35, 4};
// Both tables are indexed by stage + 6, and the product is truncated: 200 at stage -1 is 200 * 66
// / 100 = 132, at +1 it is 200 * 15 / 10 = 300.
constexpr uint8_t STAGE_DEN[13] = {100, 100, 100, 100, 100, 100, 1, 10, 1, 10, 1, 10, 1};

// Hit counts of the 2-5 multi-hit and binding moves: 3/8, 3/8, 1/8, 1/8.
constexpr uint8_t TWO_TO_FIVE[8] = {2, 2, 2, 3, 3, 3, 4, 5};

// A working view over the caller's battle bytes: b and dur point into memory it does not own, so
// each setter changes the battle at once. Only seed and the turn-local flags live here;
// pkmn_gen1_battle_update loads the seed and stores it back.
struct Battle {
  uint8_t *b;
  // One 32-bit word per player. The low 18 bits are six 3-bit sleep counts by order position, and
  // the 13 bits above them hold the confusion, Disable, attacking and binding counts (3 + 4 + 3 +
  // 3).
  uint8_t *dur;  // 8 bytes of chance durations
  uint64_t seed;
  // Turn-local facts.
  bool binder_left[2];   // player's binding Pokemon switched out this turn
  // Keeps the target held for the rest of the turn even though V_BINDING is already clear;
  // before_move reads it.
  bool bind_ended[2];    // player's binding ran out this turn
  // Taken before anyone acts, because a switch by the target clears V_BINDING in mid-turn and
  // move_action must still know the lock existed.
  bool locked_bind[2];   // player started the turn binding
  // Counter reads this to fail when its target has yet to move.
  bool pending_move[2];  // player still has a move to make this turn

  // --- generator
  uint32_t next() {
    // A linear congruential step modulo 2^64. The result is taken from the upper half because the
    // low bits of such a generator repeat after short periods.
    seed = seed * 0x5D588B656C078965ull + 0x269EC3ull;
    return uint32_t(seed >> 32);
  }
  // Scales a 32-bit draw to 0..n-1 by multiply and shift: a draw of 0x80000000 with n = 256 gives
  // 128. Each call advances the seed, so adding, removing or reordering calls changes the rest of
  // a battle.
  uint32_t range(uint32_t n) { return uint32_t((uint64_t(next()) * n) >> 32); }
  // True p times in q. It draws even when p is 0, so callers that must not consume a draw test
  // first.
  bool chance(uint32_t p, uint32_t q) { return range(q) < p; }

  // --- layout
  uint8_t *side(int p) { return b + p * SIDE_SIZE; }
  uint8_t *active(int p) { return side(p) + ACTIVE; }
  uint8_t *order(int p) { return side(p) + ORDER; }
  // Party record at an order position, or nullptr if that entry is empty.
  uint8_t *member(int p, int pos) {
    // Order entries are party numbers from 1 to 6; 0 or anything larger reads as an empty place.
    uint8_t e = order(p)[pos];
    if (e < 1 || e > 6) return nullptr;
    return side(p) + (e - 1) * POKEMON_SIZE;
  }
  // The active Pokemon is the one at order position 0. With no record there hp() gives 0, so an
  // empty lead counts as fainted.
  uint8_t *mon(int p) { return member(p, 0); }
  uint16_t hp(int p) {
    uint8_t *m = mon(p);
    return m ? ld16(m + P_HP) : 0;
  }
  uint16_t max_hp(int p) {
    uint8_t *m = mon(p);
    // The first of the party stats is maximum HP; the other four follow it in the order used by
    // stat().
    return m ? ld16(m + P_STATS) : 0;
  }
  bool fainted(int p) { return hp(p) == 0; }
  uint8_t status(int p) {
    uint8_t *m = mon(p);
    return m ? m[P_STATUS] : 0;
  }
  void set_status(int p, uint8_t s) {
    if (uint8_t *m = mon(p)) m[P_STATUS] = s;
  }
  uint8_t level(int p) {
    uint8_t *m = mon(p);
    return m ? m[P_LEVEL] : 0;
  }
  // The volatiles are one 64-bit word that the setters read, change and write whole. A local copy
  // goes stale as soon as one of them runs, and writing it back then would undo their change.
  uint64_t vol(int p) { return ld64(active(p) + A_VOLATILES); }
  void set_vol(int p, uint64_t v) { st64(active(p) + A_VOLATILES, v); }
  // With several bits in the mask, one of them being set is enough.
  bool has(int p, uint64_t bit) { return (vol(p) & bit) != 0; }
  void set(int p, uint64_t bit) { set_vol(p, vol(p) | bit); }
  void clear(int p, uint64_t bit) { set_vol(p, vol(p) & ~bit); }
  uint64_t vfield(int p, int shift, int bits) { return field(vol(p), shift, bits); }
  void set_vfield(int p, int shift, int bits, uint64_t x) {
    set_vol(p, with_field(vol(p), shift, bits, x));
  }
  uint16_t stat(int p, int s) { return ld16(active(p) + A_STATS + 2 * s); }
  void set_stat(int p, int s, uint16_t v) { st16(active(p) + A_STATS + 2 * s, v); }
  uint8_t type1(int p) { return active(p)[A_TYPES] & 15; }
  uint8_t type2(int p) { return active(p)[A_TYPES] >> 4; }
  bool has_type(int p, uint8_t t) { return type1(p) == t || type2(p) == t; }
  // Six signed 4-bit stages share one word: 0-3 are Attack, Defense, Speed and Special, 4 is
  // accuracy, 5 evasion. A nibble of 15 reads as -1, and 8 would be -8, clamped to -6 so that
  // stage + 6 stays inside the tables.
  int boost(int p, int i) {
    uint32_t w = ld32(active(p) + A_BOOSTS);
    int v = int((w >> (4 * i)) & 15);
    if (v >= 8) v -= 16;
    return v < -6 ? -6 : v > 6 ? 6 : v;
  }
  // Keeps only the low four bits of v, so callers clamp to -6..6 first; the other stages in the
  // word are left alone.
  void set_boost(int p, int i, int v) {
    uint32_t w = ld32(active(p) + A_BOOSTS);
    w = (w & ~(15u << (4 * i))) | (uint32_t(v & 15) << (4 * i));
    st32(active(p) + A_BOOSTS, w);
  }
  // Ids above Struggle read as 0, which keeps the result usable as an index into MOVES.
  uint8_t move_at(int p, int slot) {  // slot 0-3; 0 for empty or out of range
    uint8_t m = active(p)[A_MOVES + 2 * slot];
    return m <= data::STRUGGLE ? m : 0;
  }
  // A reference into the active record only. spend_pp is what carries the cost over to the party
  // record.
  uint8_t &pp_at(int p, int slot) { return active(p)[A_MOVES + 2 * slot + 1]; }
  uint8_t last_used(int p) {
    uint8_t m = side(p)[LAST_USED];
    return m <= data::STRUGGLE ? m : 0;
  }
  // Read through the active species, which Transform overwrites, so a transformed Pokemon takes
  // its critical rate from the species it copied.
  uint8_t base_species_speed(int p) {
    uint8_t s = active(p)[A_SPECIES];
    return s >= 1 && s <= 151 ? data::SPECIES[s].base[3] : 0;
  }

  // --- durations
  uint32_t dword(int p) { return ld32(dur + 4 * p); }
  void set_dword(int p, uint32_t v) { st32(dur + 4 * p, v); }
  void dur_set(int p, int shift, int bits, uint32_t x) {
    uint32_t mask = ((1u << bits) - 1) << shift;
    set_dword(p, (dword(p) & ~mask) | ((x << shift) & mask));
  }
  uint32_t dur_get(int p, int shift, int bits) { return (dword(p) >> shift) & ((1u << bits) - 1); }
  void dur_start(int p, int shift, int bits) { dur_set(p, shift, bits, 1); }
  // Stops at the largest value the field can hold, so a 3-bit count stays at 7 instead of wrapping
  // to 0, which dur_end uses for no running duration.
  void dur_inc(int p, int shift, int bits) {
    uint32_t v = dur_get(p, shift, bits);
    if (v < (1u << bits) - 1) dur_set(p, shift, bits, v + 1);
  }
  void dur_end(int p, int shift, int bits) { dur_set(p, shift, bits, 0); }

  // --- stats
  // Stats the active Pokemon's stages apply to: the party record's, or for a
  // transformed Pokemon those of the party member it copied.
  uint16_t base_stat(int p, int s) {
    // The field holds a party number, not an order position, so it still finds the copied record
    // after the opponent has switched. A number outside 1..6 falls back to the current stat.
    if (has(p, V_TRANSFORMED)) {
      int src = int(vfield(p, TRANSFORM_SHIFT, 3));
      if (src >= 1 && src <= 6) return ld16(side(1 - p) + (src - 1) * POKEMON_SIZE + 2 * s);
      return stat(p, s);
    }
    uint8_t *m = mon(p);
    return m ? ld16(m + P_STATS + 2 * s) : stat(p, s);
  }
  // Rebuilds the stat from its base rather than from the current value, so stage changes do not
  // accumulate rounding. It also wipes out a paralysis or burn drop held in the active stat. The
  // result is kept within 1..999.
  void recompute(int p, int s) {  // s in ATK..SPC
    int st = boost(p, s - 1) + 6;
    uint32_t v = uint32_t(base_stat(p, s)) * STAGE_NUM[st] / STAGE_DEN[st];
    set_stat(p, s, uint16_t(v < 1 ? 1 : v > 999 ? 999 : v));
  }
  // Works on the current Speed, so repeated calls compound: 100 becomes 25, then 6. The floor of 1
  // keeps the stat from reaching zero.
  void paralysis_drop(int p) {
    uint16_t v = stat(p, SPE) / 4;
    set_stat(p, SPE, v ? v : 1);
  }
  // Halves the current Attack, and like the Speed drop it compounds when called again without a
  // recompute between.
  void burn_drop(int p) {
    uint16_t v = stat(p, ATK) / 2;
    set_stat(p, ATK, v ? v : 1);
  }
  // After a stat stage change made by p, the opponent's paralysis or burn
  // drop is applied again.
  void reapply_drops(int p) {
    // The drop lands on the opponent of whoever made the change, even when p only raised its own
    // stat: a paralyzed opponent already cut from 100 to 25 Speed goes to 6.
    int q = 1 - p;
    if (fainted(q)) return;
    uint8_t s = status(q);
    if (s & 0x40) paralysis_drop(q);
    if (s & 0x10) burn_drop(q);
  }

  // --- damage to HP
  uint16_t damage_hp(int p, uint32_t d) {
    uint8_t *m = mon(p);
    if (!m) return 0;
    uint16_t h = ld16(m + P_HP);
    uint16_t lost = d >= h ? h : uint16_t(d);
    st16(m + P_HP, uint16_t(h - lost));
    return lost;
  }
  // Caps at maximum HP, adding in 32 bits so that a large x cannot wrap. It does not test for a
  // fainted Pokemon; residual makes that check before healing the opponent.
  void heal(int p, uint32_t x) {
    uint8_t *m = mon(p);
    if (!m) return;
    uint16_t h = ld16(m + P_HP), mx = ld16(m + P_STATS);
    if (h >= mx) return;
    uint32_t n = h + x;
    st16(m + P_HP, uint16_t(n > mx ? mx : n));
  }

  // One value shared by both sides. Counter doubles it, a continuing binding move repeats it, and
  // Bide can add it, so the places that set or keep it decide what those moves do.
  uint16_t last_damage() { return ld16(b + LAST_DAMAGE); }
  void set_last_damage(uint16_t v) { st16(b + LAST_DAMAGE, v); }

  // --- the battle's life
  bool alive(int p) {
    for (int i = 0; i < 6; i++) {
      uint8_t *m = member(p, i);
      if (m && ld16(m + P_HP)) return true;
    }
    return false;
  }
  void switch_in(int p, int pos);
  pkmn_result result();
  void start();
  void forced_switches(pkmn_choice c1, pkmn_choice c2);
  void turn(pkmn_choice c1, pkmn_choice c2);
  void move_action(int p, pkmn_choice c);
  void residual(int p);
  void cant_move(int p, bool paralysis);
  bool before_move(int p, int slot);
  void use(int p, uint8_t m, bool charged);
  void spend_pp(int p, int slot);
  int find_slot(int p, uint8_t m);

  // --- moves
  bool hits(int p, const Move &mv);
  int effectiveness(const Move &mv, int q);  // x100, 0 immune
  bool crit(int p, const Move &mv);
  uint32_t damage(int p, const Move &mv, bool crit);
  // What one call of deal did: dealt is the amount counted, sub says it went to a substitute, and
  // broke says this hit ended that substitute. After a multi-hit move only the last hit's record
  // remains.
  struct Hit {
    uint16_t dealt = 0;
    bool sub = false, broke = false;
  };
  Hit deal(int p, uint32_t d);
  void hit_sub_or_self(int p, uint32_t d);
  bool attack(int p, const Move &mv);
  void confuse(int q);
  void put_to_sleep(int q);
  void stat_change(int p, int q, int stat, int stages);
  void rage_hit(int q);
  uint8_t disabled_move(int p);
  void rekey_disable(int p, uint8_t m);
};

// Disable holds a move: when the move slots change under it (Transform,
// Mimic), it follows the move to its new slot or ends.
uint8_t Battle::disabled_move(int p) {
  int s = int(vfield(p, DISABLED_SLOT_SHIFT, 3));
  return s >= 1 && s <= 4 ? move_at(p, s - 1) : 0;
}
// m is the move disabled_move returned before the change. If it now sits in slot index 2 the field
// becomes 3; if it is gone, or m is 0, the slot, the remaining turns and the duration count all
// end together.
void Battle::rekey_disable(int p, uint8_t m) {
  if (!vfield(p, DISABLED_SLOT_SHIFT, 3)) return;
  int s = m ? find_slot(p, m) : -1;
  if (s >= 0) {
    set_vfield(p, DISABLED_SLOT_SHIFT, 3, uint64_t(s + 1));
    return;
  }
  set_vfield(p, DISABLED_SLOT_SHIFT, 3, 0);
  set_vfield(p, DISABLE_LEFT_SHIFT, 4, 0);
  dur_end(p, D_DISABLE, 4);
}

// ---------------------------------------------------------------- switching

void Battle::switch_in(int p, int pos) {
  int q = 1 - p;
  uint8_t *o = order(p);
  if (uint8_t *old = mon(p)) {
    if (old[P_STATUS] == 0x88) old[P_STATUS] = 0x08;  // bad poison ends on leaving
    // V_BINDING is about to be wiped, so the flag is what holds the target for the rest of this
    // turn.
    if (!fainted(p) && has(p, V_BINDING)) binder_left[p] = true;
    if (!fainted(p) && has(q, V_BIDE))
      set_vfield(q, STATE_SHIFT, 16, vfield(q, STATE_SHIFT, 16) + last_damage());
  }
  // Only the order entries trade places. The party records stay where they are, which keeps stored
  // party numbers valid.
  uint8_t t = o[0];
  o[0] = o[pos];
  o[pos] = t;
  // Sleep counts are kept by order position and so must move with their Pokemon: with pos = 2,
  // bits 0-2 trade with bits 6-8. The 13 bits above the six counts belong to the active Pokemon
  // and are cleared.
  uint32_t d = dword(p);
  uint32_t s0 = d & 7, sp = (d >> (3 * pos)) & 7;
  d &= ~(7u | (7u << (3 * pos)));
  d |= sp | (s0 << (3 * pos));
  d &= ~(((1u << 13) - 1) << 18);
  set_dword(p, d);

  uint8_t *a = active(p);
  uint8_t *m = mon(p);
  // Clears stages, volatiles and stats in one go, before the party data is copied in.
  std::memset(a, 0, 32);
  if (m) {
    std::memcpy(a + A_STATS, m + P_STATS, 10);
    a[A_SPECIES] = m[P_SPECIES];
    a[A_TYPES] = m[P_TYPES];
    std::memcpy(a + A_MOVES, m + P_MOVES, 8);
    if (m[P_STATUS] == 0x88) m[P_STATUS] = 0x08;
    // The drops come after the copy because they work on the active stats. Starting from fresh
    // party values, each is applied once.
    if (m[P_STATUS] & 0x40) paralysis_drop(p);
    if (m[P_STATUS] & 0x10) burn_drop(p);
  }
  // Mirror Move on either side needs a move made after this entry.
  b[LAST_MOVES + 2 * p] = 0;
  b[LAST_MOVES + 2 * q] = 0;
  // The opponent's hold on the Pokemon that left ends.
  if (has(q, V_BINDING)) {
    // locked_bind[q] is not touched, so if q still has its action this turn, move_action makes it
    // use the binding move afresh on the newcomer.
    clear(q, V_BINDING);
    dur_end(q, D_BINDING, 3);
  }
}

// Besides reporting, this advances the turn counter, so it runs once per update. Outcomes are seen
// from player 0. Otherwise the byte carries the next requests, player 0 in bits 4-5 and player 1
// in bits 6-7: 0x50 asks both for a move.
pkmn_result Battle::result() {
  bool a0 = alive(0), a1 = alive(1);
  if (!a0 && !a1) return PKMN_RESULT_TIE;
  if (!a1) return PKMN_RESULT_WIN;
  if (!a0) return PKMN_RESULT_LOSE;
  bool f0 = fainted(0), f1 = fainted(1);
  // Replacing a fainted Pokemon is not a new turn: the counter waits until an update ends with
  // both actives standing.
  if (f0 || f1) {
    if (ld16(b + TURN) == 0) st16(b + TURN, 1);  // started, waiting for a lead
    return uint8_t((f0 ? 2 : 0) << 4 | (f1 ? 2 : 0) << 6);
  }
  uint16_t t = ld16(b + TURN);
  // At turn 999 the next would be 1000, so the battle ends in a tie and the counter is left at the
  // limit, which later calls recognise.
  if (t + 1 >= MAX_TURN) {
    st16(b + TURN, MAX_TURN);
    return PKMN_RESULT_TIE;
  }
  st16(b + TURN, uint16_t(t + 1));
  return 0x50;
}

// Draws nothing. It leaves the counter at 0 for result() to raise to 1, and clears each active
// record first so that switch_in sees no old volatiles.
void Battle::start() {
  for (int p = 0; p < 2; p++) {
    std::memset(active(p), 0, 32);
    b[LAST_MOVES + 2 * p] = 0;
    set_dword(p, 0);
    if (mon(p)) switch_in(p, 0);
  }
  st16(b + TURN, 0);
}

// A choice has its kind in the low two bits and a slot from 1 in the rest, hence the -1 to reach
// an order position. A side that passes is left alone.
void Battle::forced_switches(pkmn_choice c1, pkmn_choice c2) {
  pkmn_choice c[2] = {c1, c2};
  for (int p = 0; p < 2; p++)
    if ((c[p] & 3) == PKMN_CHOICE_SWITCH) switch_in(p, (c[p] >> 2) - 1);
}

// ---------------------------------------------------------------- a turn

int Battle::find_slot(int p, uint8_t m) {
  for (int i = 0; i < 4; i++) {
    uint8_t x = move_at(p, i);
    if (!x) break;
    if (x == m) return i;
  }
  return -1;
}

// PP exists in the active and the party record, and both are lowered without going below 0. A
// transformed Pokemon spends only the active copy, because its slots no longer match its own party
// moves.
void Battle::spend_pp(int p, int slot) {
  uint8_t &pp = pp_at(p, slot);
  if (pp) pp--;
  if (!has(p, V_TRANSFORMED))
    if (uint8_t *m = mon(p)) {
      uint8_t &ppp = m[P_MOVES + 2 * slot + 1];
      if (ppp) ppp--;
    }
}

// The move a choice stands for, for turn order: Struggle for data 0.
static uint8_t choice_move(Battle &bt, int p, pkmn_choice c) {
  uint64_t v = bt.vol(p);
  // During a lock the choice byte is just a placeholder, so the priority comes from the move being
  // continued; a recharging Pokemon is ranked by entry 0 of MOVES.
  if (v & V_RECHARGING) return 0;
  if (v & (V_THRASHING | V_CHARGING | V_RAGE | V_BINDING)) return bt.last_used(p);
  if (v & V_BIDE) return data::BIDE;
  int slot = c >> 2;
  if (slot == 0) return data::STRUGGLE;
  return bt.move_at(p, slot - 1);
}

// Snapshots the turn-local facts, picks who goes first, then runs each side's action followed by
// its own residual damage. A faint after either step ends the loop, so the slower side may neither
// act nor take residual damage.
void Battle::turn(pkmn_choice c1, pkmn_choice c2) {
  pkmn_choice c[2] = {c1, c2};
  for (int p = 0; p < 2; p++) {
    binder_left[p] = false;
    bind_ended[p] = false;
    locked_bind[p] = has(p, V_BINDING);
    pending_move[p] = (c[p] & 3) == PKMN_CHOICE_MOVE;
    // The selected move is remembered for locks that follow it.
    if (pending_move[p] && !(vol(p) & (V_RECHARGING | V_THRASHING | V_CHARGING | V_RAGE |
                                       V_BINDING | V_BIDE))) {
      int slot = c[p] >> 2;
      // Kept apart from LAST_USED, which becomes the called move under Metronome or Mirror Move.
      // list_choices needs the move that was really picked to find its slot during a binding lock.
      side(p)[LAST_SELECTED] = slot ? move_at(p, slot - 1) : data::STRUGGLE;
    }
  }
  int first;
  bool s0 = (c[0] & 3) == PKMN_CHOICE_SWITCH, s1 = (c[1] & 3) == PKMN_CHOICE_SWITCH;
  // When just one side switches, it goes first whatever the Speeds or priorities.
  if (s0 != s1) {
    first = s0 ? 0 : 1;
  } else {
    // Two switches go by Speed like two moves of equal priority.
    int pr0 = s0 ? 0 : MOVES[choice_move(*this, 0, c[0])].priority;
    int pr1 = s1 ? 0 : MOVES[choice_move(*this, 1, c[1])].priority;
    if (pr0 != pr1) {
      first = pr0 > pr1 ? 0 : 1;
    } else {
      // The current stats decide, with stages and the paralysis drop included. Only an exact tie
      // draws a number, so equal Speeds use one draw more than unequal ones.
      uint16_t sp0 = stat(0, SPE), sp1 = stat(1, SPE);
      if (sp0 != sp1) first = sp0 > sp1 ? 0 : 1;
      else first = chance(1, 2) ? 0 : 1;
    }
  }
  for (int i = 0; i < 2; i++) {
    int p = i == 0 ? first : 1 - first;
    // A switch counts as the Pokemon's turn: residual damage follows it too.
    if ((c[p] & 3) == PKMN_CHOICE_SWITCH) {
      switch_in(p, (c[p] >> 2) - 1);
    } else {
      // Cleared before the action rather than after, so the second mover's Counter sees that its
      // opponent has finished.
      pending_move[p] = false;
      move_action(p, c[p]);
    }
    // Tested before and after the residual damage, since either the action or the poison can end
    // the turn.
    if (fainted(0) || fainted(1)) break;
    residual(p);
    if (fainted(0) || fainted(1)) break;
  }
  for (int p = 0; p < 2; p++) {
    // A flinch set by the slower Pokemon comes too late to matter and must not carry into the next
    // turn.
    clear(p, V_FLINCH);
    // A fainted Pokemon keeps no status.
    if (uint8_t *m = mon(p))
      if (!ld16(m + P_HP) && m[P_STATUS]) {
        m[P_STATUS] = 0;
        dur_set(p, 0, 3, 0);
      }
  }
}

// Poison, burn and Leech Seed after the Pokemon's own action.
void Battle::residual(int p) {
  int q = 1 - p;
  uint8_t s = status(p);
  uint32_t sixteenth = max_hp(p) / 16;
  if (!sixteenth) sixteenth = 1;
  bool toxic = has(p, V_TOXIC);
  if (s & 0x18) {
    uint32_t d = sixteenth;
    if (toxic && (s & 0x08)) {
      uint64_t n = vfield(p, TOXIC_SHIFT, 5);
      if (n < 31) n++;
      set_vfield(p, TOXIC_SHIFT, 5, n);
      d *= uint32_t(n);
    }
    damage_hp(p, d);
    // Fainting from poison or burn returns here, so Leech Seed gives the opponent nothing that
    // turn.
    if (fainted(p)) return;
  }
  if (has(p, V_LEECH_SEED)) {
    // Leech Seed also raises a Toxic counter and multiplies by it.
    uint32_t d = sixteenth;
    // Both effects share one counter: on the first turn with a unit of 10, poison takes 10 and the
    // seed then takes 20.
    if (toxic) {
      uint64_t n = vfield(p, TOXIC_SHIFT, 5);
      if (n < 31) n++;
      set_vfield(p, TOXIC_SHIFT, 5, n);
      d *= uint32_t(n);
    }
    damage_hp(p, d);
    // The opponent is healed by the computed amount, which can exceed the HP the seeded Pokemon
    // had left.
    if (!fainted(q)) heal(q, d);
  }
}

// The Pokemon was prevented from moving: multi-turn moves end.
void Battle::cant_move(int p, bool paralysis) {
  uint64_t v = vol(p);
  if (v & V_CHARGING) {
    v &= ~V_CHARGING;
    // The one use of the paralysis argument: full paralysis drops the charge but leaves
    // V_INVULNERABLE set, while the other causes clear both.
    if (!paralysis) v &= ~V_INVULNERABLE;
  }
  if (v & (V_BIDE | V_THRASHING)) dur_end(p, D_ATTACKING, 3);
  if (v & V_BINDING) dur_end(p, D_BINDING, 3);
  v &= ~(V_BIDE | V_THRASHING | V_BINDING);
  v = with_field(v, ATTACKS_LEFT_SHIFT, 3, 0);
  set_vol(p, v);
}

// deal calls this after each hit, on a substitute too, so a five-hit move can raise Attack five
// stages. Rebuilding Attack from its base also removes a burn drop.
void Battle::rage_hit(int q) {
  if (!has(q, V_RAGE) || fainted(q)) return;
  int st = boost(q, 0);
  if (st < 6) {
    set_boost(q, 0, st + 1);
    recompute(q, ATK);
  }
}

// Checks that run before a Pokemon moves; false if it cannot move.
// slot is the chosen slot 0-3, or -1 when no slot applies.
bool Battle::before_move(int p, int slot) {
  int q = 1 - p;
  uint8_t s = status(p);
  if (s & 7) {
    // The low three bits are the sleep turns left. Reaching 0 wakes the Pokemon but this turn is
    // still lost, so a count of 3 costs three turns.
    uint8_t n = uint8_t((s & 7) - 1);
    if (n == 0) {
      set_status(p, 0);
      dur_set(p, 0, 3, 0);
    } else {
      set_status(p, uint8_t((s & ~7) | n));
      // Bit 0x80 marks the sleep of Rest, whose length is fixed, so it is not counted among the
      // chance durations.
      if (!(s & 0x80)) dur_inc(p, 0, 3);
    }
    // Leaves the opponent's Mirror Move nothing to copy.
    b[LAST_MOVES + 2 * p] = 0;
    cant_move(p, false);
    return false;
  }
  // Freeze has no counter here; it ends through a Fire hit in attack or through the opponent's
  // Haze.
  if (s & 0x20) {
    cant_move(p, false);
    return false;
  }
  // Held for the whole turn of the last hit, and of the binder's switch.
  if (has(q, V_BINDING) || binder_left[q] || bind_ended[q]) {
    cant_move(p, false);
    return false;
  }
  if (has(p, V_FLINCH)) {
    clear(p, V_FLINCH);
    cant_move(p, false);
    return false;
  }
  if (vfield(p, DISABLED_SLOT_SHIFT, 3)) {
    // Counted down before the slot is compared, so when the last turn runs out the move can be
    // used at once.
    uint64_t left = vfield(p, DISABLE_LEFT_SHIFT, 4);
    if (left) left--;
    set_vfield(p, DISABLE_LEFT_SHIFT, 4, left);
    if (!left) {
      set_vfield(p, DISABLED_SLOT_SHIFT, 3, 0);
      dur_end(p, D_DISABLE, 4);
    } else {
      dur_inc(p, D_DISABLE, 4);
    }
  }
  int dslot = int(vfield(p, DISABLED_SLOT_SHIFT, 3));
  // A slot of -1, for Struggle or a locked continuation, skips this test.
  if (slot >= 0 && dslot && dslot - 1 == slot) {
    cant_move(p, false);
    return false;
  }
  if (has(p, V_CONFUSED)) {
    // Counts down first: the turn that reaches 0 ends confusion without the coin flip. A starting
    // value of 2 thus gives one risky turn, and 5 gives four.
    uint64_t left = vfield(p, CONFUSION_LEFT_SHIFT, 3);
    if (left) left--;
    set_vfield(p, CONFUSION_LEFT_SHIFT, 3, left);
    if (!left) {
      clear(p, V_CONFUSED);
      dur_end(p, D_CONFUSION, 3);
    } else {
      dur_inc(p, D_CONFUSION, 3);
      if (chance(1, 2)) {
        // Hurts itself: 40 power typeless, own stats, no critical or roll.
        uint32_t a = stat(p, ATK), d = stat(p, DEF);
        // Once either stat passes 255 both are quartered, which keeps their ratio: 300 against 120
        // becomes 75 against 30.
        if (a > 255 || d > 255) {
          a = (a / 4) & 255;
          d = (d / 4) & 255;
        }
        if (!a) a = 1;
        if (!d) d = 1;
        // At level 50 with equal stats of 100: 22 * 100 * 40 / 100 / 50 = 17, and 19 after the 2
        // is added. Each division truncates, so their order affects the result.
        uint32_t dmg = (uint32_t(level(p)) * 2 / 5 + 2) * a * 40 / d / 50;
        if (dmg > 997) dmg = 997;
        hit_sub_or_self(p, dmg + 2);
        cant_move(p, false);
        return false;
      }
    }
  }
  // Drawn last, so a Pokemon stopped by an earlier check uses no number here.
  if ((s & 0x40) && chance(63, 256)) {
    cant_move(p, true);
    return false;
  }
  return true;
}

// Self-inflicted damage: with a substitute up, it lands on the opponent's
// substitute if there is one, else nowhere.
void Battle::hit_sub_or_self(int p, uint32_t d) {
  int q = 1 - p;
  if (has(p, V_SUBSTITUTE)) {
    if (has(q, V_SUBSTITUTE)) {
      uint64_t sub = vfield(q, SUB_HP_SHIFT, 8);
      // Damage equal to the remaining HP also breaks the substitute.
      if (d >= sub) {
        clear(q, V_SUBSTITUTE);
        set_vfield(q, SUB_HP_SHIFT, 8, 0);
      } else {
        set_vfield(q, SUB_HP_SHIFT, 8, sub - d);
      }
    }
    return;
  }
  damage_hp(p, d);
}

// Dispatches the action: recharge, the checks of before_move, then the locks, and last an ordinary
// move. PP is spent only for an ordinary move or a binding move used afresh, so continued turns
// are free.
void Battle::move_action(int p, pkmn_choice c) {
  uint64_t v = vol(p);
  int slot = (c >> 2) - 1;  // -1 for Struggle
  if (v & V_RECHARGING) {
    // The recharge turn ends before before_move runs, so no sleep, Disable or confusion counter
    // ticks on it.
    clear(p, V_RECHARGING);
    return;
  }
  bool locked = v & (V_THRASHING | V_CHARGING | V_RAGE | V_BIDE) || locked_bind[p];
  if (!before_move(p, locked ? -1 : slot)) return;
  // Read again because before_move may have changed the volatiles.
  v = vol(p);
  uint8_t last = last_used(p);
  if (v & V_BIDE) {
    uint64_t left = field(v, ATTACKS_LEFT_SHIFT, 3);
    // Bide starts with 2 or 3 turns left: with 2, the next turn stores and lowers it to 1, and the
    // one after releases.
    if (left > 1) {
      // A turn of storing is no move used: the last damage stays.
      set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left - 1);
      dur_inc(p, D_ATTACKING, 3);
      return;
    }
    // Unleashed: twice the damage taken, through types and Dig/Fly.
    uint32_t d = uint32_t(field(v, STATE_SHIFT, 16)) * 2;
    v &= ~V_BIDE;
    v = with_field(v, ATTACKS_LEFT_SHIFT, 3, 0);
    v = with_field(v, STATE_SHIFT, 16, 0);
    set_vol(p, v);
    dur_end(p, D_ATTACKING, 3);
    side(p)[LAST_USED] = data::BIDE;
    b[LAST_MOVES + 2 * p] = data::BIDE;
    if (!d) {
      set_last_damage(0);
      return;
    }
    Hit h = deal(p, d);
    set_last_damage(h.dealt);
    return;
  }
  if (v & V_THRASHING) {
    // The first attack came in use(), with 2 or 3 turns still to go, so the rampage makes three or
    // four attacks. It ends in confusion whether or not the last one hit.
    uint64_t left = field(v, ATTACKS_LEFT_SHIFT, 3);
    if (left) left--;
    set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left);
    if (left) dur_inc(p, D_ATTACKING, 3);
    use(p, last, true);
    if (!left && has(p, V_THRASHING)) {
      clear(p, V_THRASHING);
      dur_end(p, D_ATTACKING, 3);
      if (!fainted(p)) {
        set(p, V_CONFUSED);
        set_vfield(p, CONFUSION_LEFT_SHIFT, 3, 2 + range(4));
        dur_start(p, D_CONFUSION, 3);
      }
    }
    return;
  }
  if (v & V_CHARGING) {
    // Both flags fall before the attack, so the user can be hit again even if its move misses.
    // Passing true makes use() attack instead of charging anew.
    clear(p, V_CHARGING | V_INVULNERABLE);
    use(p, last, true);
    return;
  }
  if (v & V_RAGE) {
    use(p, data::MOVES[last].effect == Effect::Rage ? last : uint8_t(99), true);
    return;
  }
  if (locked_bind[p]) {
    if (v & V_BINDING) {
      // Continues with the first turn's damage, no accuracy check or PP.
      uint64_t left = field(v, ATTACKS_LEFT_SHIFT, 3);
      if (left) left--;
      set_vfield(p, ATTACKS_LEFT_SHIFT, 3, left);
      if (!left) {
        clear(p, V_BINDING);
        dur_end(p, D_BINDING, 3);
        bind_ended[p] = true;
      } else {
        dur_inc(p, D_BINDING, 3);
      }
      b[LAST_MOVES + 2 * p] = last;
      // attack() stored the first hit's full damage, and the held target cannot act to replace it.
      // The value is not rewritten after dealing, so the next turn repeats the same amount. It is
      // 0 against an immune target, which is still held.
      uint16_t d = last_damage();
      if (d) deal(p, d);
      return;
    }
    // The target left: the move is used afresh, its PP wrapping to 63.
    int s = find_slot(p, last);
    if (s >= 0) {
      if (pp_at(p, s) == 0) {
        pp_at(p, s) = 63;  // the active slot only; the party record stays at 0
      } else {
        spend_pp(p, s);
      }
    }
    use(p, last ? last : data::STRUGGLE, false);
    return;
  }
  uint8_t m;
  if (slot < 0) {
    m = data::STRUGGLE;
  } else {
    m = move_at(p, slot);
    // Paid before the move resolves, so a miss or failure costs PP as well, and a charging move
    // pays on its first turn.
    spend_pp(p, slot);
  }
  use(p, m, false);
}

// ---------------------------------------------------------------- moves

int Battle::effectiveness(const Move &mv, int q) {
  uint8_t t = mv.type, a = type1(q), b2 = type2(q);
  int e = t <= 14 && a <= 14 ? data::TYPE_CHART[t][a] : 10;
  int e2 = b2 != a && t <= 14 && b2 <= 14 ? data::TYPE_CHART[t][b2] : 10;
  return e * e2;
}

// The first two exits draw nothing. Otherwise accuracy 85 becomes 85 * 255 / 100 = 216, and one
// lowered accuracy stage makes it 216 * 66 / 100 = 142, a hit on 142 of 256 draws.
bool Battle::hits(int p, const Move &mv) {
  int q = 1 - p;
  if (!mv.accuracy) return true;  // Swift reaches Dig and Fly too
  if (has(q, V_INVULNERABLE)) return false;
  uint32_t acc = uint32_t(mv.accuracy) * 255 / 100;
  // Thrashing and Rage keep last turn's computed accuracy (in state) and
  // apply the stages to it again.
  bool carried = mv.effect == Effect::Thrash || mv.effect == Effect::Rage;
  // The stored value lies within 1..255, so 0 means that none was computed yet. At accuracy stage
  // -1, a move of accuracy 100 goes from 255 to 168 on its first such turn and to 110 on the next.
  if (carried && has(p, V_THRASHING | V_RAGE) && vfield(p, STATE_SHIFT, 8))
    acc = uint32_t(vfield(p, STATE_SHIFT, 8));
  // Evasion is negated before the lookup: a target at +1 uses the -1 entry, 66/100.
  int a = boost(p, 4) + 6, e = 6 - boost(q, 5);
  acc = acc * STAGE_NUM[a] / STAGE_DEN[a];
  acc = acc * STAGE_NUM[e] / STAGE_DEN[e];
  if (acc < 1) acc = 1;
  if (acc > 255) acc = 255;
  if (carried && has(p, V_THRASHING | V_RAGE)) set_vfield(p, STATE_SHIFT, 16, acc);
  return range(256) < acc;
}

// Half the base Speed; Focus Energy halves it where it should double it;
// then half again, or four times (capped) for the high-critical moves. A
// chance of 0 draws nothing.
bool Battle::crit(int p, const Move &mv) {
  // With base Speed 100: 50, doubled to 100, halved to 50, so 50 in 256. Under Focus Energy it is
  // 50, 25, 12. A high-critical move without Focus Energy goes from 100 to the cap of 255.
  uint32_t c = base_species_speed(p) / 2;
  if (has(p, V_FOCUS_ENERGY)) c /= 2;
  else c = c * 2 > 255 ? 255 : c * 2 < 1 ? 1 : c * 2;
  if (mv.flags & data::HIGH_CRIT) c = c * 4 > 255 ? 255 : c * 4 < 1 ? 1 : c * 4;
  else c /= 2;
  return c && range(256) < c;
}

// Follows a fixed order of truncating steps, so rearranging them shifts results. Level 100, Attack
// 200, Defense 100, power 80: 42 * 200 * 80 / 100 / 50 = 134, plus 2 is 136, same-type bonus 204,
// doubled by type 408, and the roll gives 347 to 408.
uint32_t Battle::damage(int p, const Move &mv, bool cr) {
  int q = 1 - p;
  bool phys = mv.flags & data::PHYSICAL;
  int as = phys ? ATK : SPC, ds = phys ? DEF : SPC;
  uint32_t a, d, lvl = level(p);
  if (cr) {
    // A critical hit reads the unmodified stats of both sides, so stages, paralysis or burn drops
    // and screens do not count, helpful or not. Doubling the level turns the factor 42 at level
    // 100 into 82.
    a = base_stat(p, as);
    d = base_stat(q, ds);
    lvl *= 2;
  } else {
    a = stat(p, as);
    d = stat(q, ds);
    if (has(q, phys ? V_REFLECT : V_LIGHT_SCREEN)) d *= 2;
  }
  if (a > 255 || d > 255) {
    a = (a / 4) & 255;
    d = (d / 4) & 255;
  }
  // Small stats divide down to 0, as 3 / 4 does, and d is about to be a divisor.
  if (!a) a = 1;
  if (!d) d = 1;
  if (mv.effect == Effect::Explode) d = d > 1 ? d / 2 : 1;  // after the scaling
  uint32_t dmg = (lvl * 2 / 5 + 2) * a * mv.power / d / 50;
  if (dmg > 997) dmg = 997;
  dmg += 2;
  if (has_type(p, mv.type)) dmg += dmg / 2;
  uint8_t t1 = type1(q), t2 = type2(q);
  // The two types are applied apart, each truncating: 2 damage halved twice goes to 1 and then 0,
  // which attack() treats as a miss.
  if (mv.type <= 14 && t1 <= 14) dmg = dmg * data::TYPE_CHART[mv.type][t1] / 10;
  if (t2 != t1 && mv.type <= 14 && t2 <= 14) dmg = dmg * data::TYPE_CHART[mv.type][t2] / 10;
  // The roll multiplies by 217..255 over 255. Damage of 0 or 1 skips it and uses no draw.
  if (dmg > 1) dmg = dmg * (217 + range(39)) / 255;
  return dmg;
}

// Damage from p's move to the opponent's substitute or HP.
Battle::Hit Battle::deal(int p, uint32_t d) {
  int q = 1 - p;
  Hit h;
  if (has(q, V_SUBSTITUTE)) {
    h.sub = true;
    uint64_t sub = vfield(q, SUB_HP_SHIFT, 8);
    // The damage counts uncapped by the substitute's HP (for Counter, too).
    h.dealt = uint16_t(d > 0xFFFF ? 0xFFFF : d);
    if (d >= sub) {
      h.broke = true;
      clear(q, V_SUBSTITUTE);
      set_vfield(q, SUB_HP_SHIFT, 8, 0);
    } else {
      set_vfield(q, SUB_HP_SHIFT, 8, sub - d);
    }
  } else {
    // Against real HP the amount counted is the HP lost, so overkill is not included. Bide stores
    // the same amount, and hits on a substitute add nothing to it.
    h.dealt = damage_hp(q, d);
    if (has(q, V_BIDE))
      set_vfield(q, STATE_SHIFT, 16, (vfield(q, STATE_SHIFT, 16) + h.dealt) & 0xFFFF);
  }
  rage_hit(q);
  return h;
}

// Overwrites a running count, so callers test V_CONFUSED first. The count is 2..5 turns.
void Battle::confuse(int q) {
  set(q, V_CONFUSED);
  set_vfield(q, CONFUSION_LEFT_SHIFT, 3, 2 + range(4));
  dur_start(q, D_CONFUSION, 3);
}

// Sets 1..7 turns and replaces the whole status byte, so callers make sure that no status is
// present.
void Battle::put_to_sleep(int q) {
  set_status(q, uint8_t(1 + range(7)));
  dur_set(q, 0, 3, 1);
}

// p changes q's stat (0 atk .. 5 evasion) by stages.
void Battle::stat_change(int p, int q, int s, int stages) {
  int cur = boost(q, s), nv = cur + stages;
  if (nv > 6) nv = 6;
  if (nv < -6) nv = -6;
  set_boost(q, s, nv);
  if (s < 4) recompute(q, s + 1);
  reapply_drops(p);
}

// A damaging hit with the ordinary formula and its side effects. Returns
// whether the move connected.
bool Battle::attack(int p, const Move &mv) {
  int q = 1 - p;
  Effect e = mv.effect;
  int eff = effectiveness(mv, q);
  // Binding moves pass this test and the zero-damage one below, so they can hold even an immune
  // target.
  if (eff == 0 && e != Effect::Binding) return false;
  if (!hits(p, mv)) return false;
  // The hit count is drawn before the one damage calculation all hits share.
  int n = 1;
  if (e == Effect::MultiHit) n = TWO_TO_FIVE[range(8)];
  else if (e == Effect::DoubleHit || e == Effect::Twineedle) n = 2;
  bool cr = crit(p, mv);
  uint32_t dmg = damage(p, mv, cr);
  if (dmg == 0 && e != Effect::Binding) return false;
  Hit h;
  // A broken substitute or a faint ends the remaining hits. Each hit replaces the last damage, so
  // Counter sees one hit and not the sum.
  for (int i = 0; i < n && dmg; i++) {
    h = deal(p, dmg);
    set_last_damage(h.dealt);
    if (h.broke || fainted(q)) break;
  }
  // Thaw: a Fire hit on a frozen Pokemon (Fire Spin's first hit too).
  if (dmg && !h.sub && mv.type == 8 && (status(q) & 0x20) && !fainted(q)) set_status(q, 0);
  if (e == Effect::Binding) {
    // Stores the computed damage instead of the amount dealt, for move_action to repeat on the
    // following turns.
    set_last_damage(uint16_t(dmg));
    if (!fainted(q)) {
      set(p, V_BINDING);
      set_vfield(p, ATTACKS_LEFT_SHIFT, 3, TWO_TO_FIVE[range(8)] - 1);
      dur_start(p, D_BINDING, 3);
      // The held target owes no recharge turn any more.
      clear(q, V_RECHARGING);
    }
    return true;
  }
  // Effects on the user come first and apply even if the target fainted; effects on the target
  // wait until after the faint test below.
  switch (e) {
    case Effect::Recoil:
    case Effect::Struggle:
      // Breaking a substitute spares the recoil moves, not Struggle.
      if (!h.broke || e == Effect::Struggle) {
        // Uses the last hit's counted damage, which against a substitute can exceed the HP it had.
        // Recoil is at least 1.
        uint32_t r = h.dealt / mv.param;
        damage_hp(p, r ? r : 1);
      }
      break;
    case Effect::Drain:
    case Effect::DreamEater:
      if (!h.broke || (mv.flags & data::DRAIN_ON_SUB_BREAK)) {
        uint32_t r = h.dealt / 2;
        if (!r && (mv.flags & data::DRAIN_MIN_1)) r = 1;
        heal(p, r);
      }
      break;
    case Effect::HyperBeam:
      // Breaking a substitute or knocking out the target spares the recharge turn.
      if (!h.broke && !fainted(q)) set(p, V_RECHARGING);
      break;
    case Effect::Rage:
      // Only the first use resets the state field; doing so on later turns would throw away the
      // accuracy hits() carries over.
      if (!has(p, V_RAGE)) {
        set(p, V_RAGE);
        set_vfield(p, STATE_SHIFT, 16, 0);
      }
      break;
    default:
      break;
  }
  if (fainted(q)) return true;
  uint8_t st = status(q);
  switch (e) {
    case Effect::BurnChance:
    case Effect::FreezeChance:
    case Effect::ParalyzeChance:
    case Effect::PoisonChance:
    case Effect::Twineedle: {
      if (h.sub || !mv.chance) break;
      // Drawn before the status and type tests, so an immune target still uses up a number. A move
      // with chance 0 draws nothing.
      if (!chance(mv.chance, 256)) break;
      bool poison = e == Effect::PoisonChance || e == Effect::Twineedle;
      // A target sharing the move's type resists burn, freeze and paralysis from it; for poison
      // the type tested is 3 whatever the move's own.
      if (st || has_type(q, poison ? 3 : mv.type)) break;
      if (e == Effect::BurnChance) {
        set_status(q, 0x10);
        burn_drop(q);
      } else if (e == Effect::FreezeChance) {
        set_status(q, 0x20);
      } else if (e == Effect::ParalyzeChance) {
        set_status(q, 0x40);
        paralysis_drop(q);
      } else {
        set_status(q, 0x08);
      }
      break;
    }
    case Effect::FlinchChance:
      if (h.sub) break;
      // Works only if the target has yet to move, as turn() clears the flag at the end.
      if (chance(mv.chance, 256)) set(q, V_FLINCH);
      break;
    case Effect::ConfuseChance:
      // Only a substitute broken by this hit stops the confusion; one that survives does not.
      if (h.broke) break;
      if (chance(mv.chance, 256) && !has(q, V_CONFUSED)) confuse(q);
      break;
    case Effect::StatDownChance:
      if (h.sub) break;
      if (chance(mv.chance, 256) && boost(q, mv.stat) > -6) stat_change(p, q, mv.stat, mv.stages);
      break;
    default:
      break;
  }
  return true;
}

// Uses move m for p. charged: a locked continuation (no new charge or lock).
void Battle::use(int p, uint8_t m, bool charged) {
  int q = 1 - p;
  if (m == 0 || m > data::STRUGGLE) m = data::STRUGGLE;
  const Move &mv = MOVES[m];
  Effect e = mv.effect;
  side(p)[LAST_USED] = m;
  b[LAST_MOVES + 2 * p] = m;
  bool damaged = false;
  uint16_t before = last_damage();
  set_last_damage(0);
  switch (e) {
    case Effect::Metronome: {
      // Draws from 163 values and steps over Metronome's own id, so it cannot call itself and the
      // other ids are equally likely.
      uint8_t x = uint8_t(1 + range(163));
      if (x >= data::METRONOME) x++;
      set_last_damage(before);
      use(p, x, false);
      return;
    }
    case Effect::MirrorMove: {
      // Empty after a switch by either side or a turn asleep; the move then fails and leaves the
      // last damage at 0.
      uint8_t x = b[LAST_MOVES + 2 * q];
      if (!x || x > data::STRUGGLE || x == data::MIRROR_MOVE) break;
      set_last_damage(before);
      use(p, x, false);
      return;
    }
    case Effect::Charge:
    case Effect::Fly:
      // The first turn only raises flags. move_action comes back with charged set on the next
      // turn, and the attack is made then.
      if (!charged) {
        set(p, e == Effect::Fly ? V_CHARGING | V_INVULNERABLE : uint64_t(V_CHARGING));
        return;
      }
      damaged = attack(p, mv);
      break;
    case Effect::Thrash:
      if (!charged) {
        set(p, V_THRASHING);
        // Cleared before the attack, because hits() would take a leftover value, such as Bide
        // damage, for a carried accuracy.
        set_vfield(p, STATE_SHIFT, 16, 0);
        set_vfield(p, ATTACKS_LEFT_SHIFT, 3, 2 + range(2));
        dur_start(p, D_ATTACKING, 3);
      }
      damaged = attack(p, mv);
      break;
    case Effect::Bide:
      set(p, V_BIDE);
      // Bide sets its counters without an attack or an accuracy draw; later turns are handled in
      // move_action.
      set_vfield(p, ATTACKS_LEFT_SHIFT, 3, 2 + range(2));
      set_vfield(p, STATE_SHIFT, 16, 0);
      dur_start(p, D_ATTACKING, 3);
      break;
    case Effect::None:
    case Effect::MultiHit:
    case Effect::DoubleHit:
    case Effect::Twineedle:
    case Effect::Recoil:
    case Effect::Struggle:
    case Effect::Drain:
    case Effect::HyperBeam:
    case Effect::Rage:
    case Effect::Binding:
    case Effect::Explode:
    case Effect::BurnChance:
    case Effect::FreezeChance:
    case Effect::ParalyzeChance:
    case Effect::PoisonChance:
    case Effect::FlinchChance:
    case Effect::ConfuseChance:
    case Effect::StatDownChance:
      if (e == Effect::Explode) {
        bool had_sub = has(q, V_SUBSTITUTE);
        damaged = attack(p, mv);
        // The user faints on a miss or an immune target too, and is spared only when this attack
        // broke a substitute.
        if (!(had_sub && !has(q, V_SUBSTITUTE))) damage_hp(p, 0xFFFF);
      } else {
        damaged = attack(p, mv);
      }
      break;
    case Effect::DreamEater:
      if (status(q) & 7) damaged = attack(p, mv);
      break;
    case Effect::JumpKick:
      damaged = attack(p, mv);
      // attack() also returns false against an immune target, so that costs the crash damage as
      // well.
      if (!damaged) hit_sub_or_self(p, 1);
      break;
    case Effect::OHKO:
      // A faster target, by current Speed, cannot be hit. This is tested before hits(), so such a
      // failure draws nothing.
      if (effectiveness(mv, q) == 0 || stat(q, SPE) > stat(p, SPE)) break;
      if (!hits(p, mv)) break;
      set_last_damage(deal(p, 0xFFFF).dealt);
      damaged = true;
      break;
    case Effect::FixedDamage:
    case Effect::LevelDamage:
    case Effect::Psywave:
    case Effect::SuperFang:
    case Effect::Counter: {
      if (!(mv.flags & data::IGNORE_IMMUNITY) && effectiveness(mv, q) == 0) break;
      uint32_t d = 0;
      if (e == Effect::Counter) {
        // Fails moving first, or unless the opponent's last move was a
        // damaging Normal or Fighting move other than Counter.
        uint8_t lm = side(q)[LAST_USED];
        const Move &l = MOVES[lm <= data::STRUGGLE ? lm : 0];
        if (pending_move[q] || lm == data::COUNTER || !l.power || l.type > 1 || !before) break;
        d = uint32_t(before) * 2;
      }
      if (!hits(p, mv)) break;
      if (e == Effect::FixedDamage) d = mv.param;
      else if (e == Effect::LevelDamage) d = level(p);
      else if (e == Effect::SuperFang) {
        // Half of the current HP, even when a substitute will take the damage; at least 1.
        d = hp(q) / 2;
        if (!d) d = 1;
      } else if (e == Effect::Psywave) {
        // Level 50 gives 75 and so a draw of 1..74. Levels 0 and 1 deal 1 without a draw.
        uint32_t top = uint32_t(level(p)) * 3 / 2;
        d = top > 1 ? 1 + range(top - 1) : 1;
      }
      set_last_damage(deal(p, d).dealt);
      damaged = true;
      break;
    }
    case Effect::StatUp: {
      int s = mv.stat;
      if (boost(p, s) >= 6) break;
      // A stat already at 999 makes the move fail even if its stage could still rise.
      if (s < 4 && stat(p, s + 1) >= 999) break;
      stat_change(p, p, s, mv.stages);
      break;
    }
    case Effect::StatDown: {
      // Accuracy is drawn before the substitute, Mist and lowest-stage tests, so a blocked move
      // still uses a number.
      if (!hits(p, mv)) break;
      if (has(q, V_SUBSTITUTE) || has(q, V_MIST)) break;
      if (boost(q, mv.stat) <= -6) break;
      stat_change(p, q, mv.stat, mv.stages);
      break;
    }
    case Effect::Sleep:
      if (!hits(p, mv)) break;
      if (status(q)) break;
      put_to_sleep(q);
      break;
    case Effect::Confuse:
      if (!hits(p, mv)) break;
      if (has(q, V_SUBSTITUTE) || has(q, V_CONFUSED)) break;
      confuse(q);
      break;
    case Effect::Paralyze:
      if (!(mv.flags & data::IGNORE_IMMUNITY) && effectiveness(mv, q) == 0) break;
      if (!hits(p, mv)) break;
      if (status(q)) break;
      set_status(q, 0x40);
      paralysis_drop(q);
      break;
    case Effect::Poison:
    case Effect::Toxic:
      if (!hits(p, mv)) break;
      if (status(q) || has_type(q, 3) || has(q, V_SUBSTITUTE)) break;
      if (e == Effect::Toxic) {
        // The counter starts at 0 because residual() raises it before use, making the first loss
        // one sixteenth.
        set_status(q, 0x88);
        set(q, V_TOXIC);
        set_vfield(q, TOXIC_SHIFT, 5, 0);
      } else {
        set_status(q, 0x08);
      }
      break;
    case Effect::LeechSeed:
      if (!hits(p, mv)) break;
      if (has_type(q, 10) || has(q, V_LEECH_SEED)) break;
      set(q, V_LEECH_SEED);
      break;
    case Effect::Disable: {
      // The result is kept instead of acted on at once, because a raging target gains Attack from
      // a miss too.
      bool hit = hits(p, mv);
      rage_hit(q);
      if (!hit || vfield(q, DISABLED_SLOT_SHIFT, 3)) break;
      int slots[4], n = 0;
      for (int i = 0; i < 4; i++)
        if (move_at(q, i) && pp_at(q, i)) slots[n++] = i;
      if (!n) break;
      // Picks evenly among the slots that still have PP, then disables the pick for a count of
      // 1..8.
      int s = slots[range(uint32_t(n))];
      set_vfield(q, DISABLED_SLOT_SHIFT, 3, uint64_t(s + 1));
      set_vfield(q, DISABLE_LEFT_SHIFT, 4, 1 + range(8));
      dur_start(q, D_DISABLE, 4);
      break;
    }
    case Effect::Mist:
      set(p, V_MIST);
      break;
    case Effect::FocusEnergy:
      set(p, V_FOCUS_ENERGY);
      break;
    case Effect::Reflect:
      set(p, V_REFLECT);
      break;
    case Effect::LightScreen:
      set(p, V_LIGHT_SCREEN);
      break;
    case Effect::Haze:
      for (int x = 0; x < 2; x++) {
        // Zeroes the six 4-bit stages and keeps the top byte. The stats then return to their base
        // values on both sides, which lifts paralysis and burn drops even where the status itself
        // remains.
        st32(active(x) + A_BOOSTS, ld32(active(x) + A_BOOSTS) & 0xFF000000u);
        for (int s = ATK; s <= SPC; s++) set_stat(x, s, base_stat(x, s));
        uint64_t v = vol(x);
        v &= ~(V_TOXIC | V_CONFUSED | V_FOCUS_ENERGY | V_LEECH_SEED | V_LIGHT_SCREEN | V_MIST |
               V_REFLECT);
        v = with_field(v, TOXIC_SHIFT, 5, 0);
        v = with_field(v, CONFUSION_LEFT_SHIFT, 3, 0);
        v = with_field(v, DISABLE_LEFT_SHIFT, 4, 0);
        v = with_field(v, DISABLED_SLOT_SHIFT, 3, 0);
        set_vol(x, v);
        if (status(x) == 0x88) set_status(x, 0x08);
        dur_end(x, D_CONFUSION, 3);
        dur_end(x, D_DISABLE, 4);
      }
      // Only the opponent is cured; the user keeps its own status, with bad poison turned to
      // ordinary poison above.
      if (!fainted(q) && status(q)) {
        set_status(q, 0);
        dur_set(q, 0, 3, 0);
      }
      break;
    case Effect::Heal: {
      uint16_t h = hp(p), mx = max_hp(p);
      // Besides full HP, it fails when the missing HP is one short of a multiple of 256, such as
      // 255 or 511.
      if (h >= mx || (mx - h + 1) % 256 == 0) break;
      heal(p, mx / 2);
      break;
    }
    case Effect::Rest: {
      uint16_t h = hp(p), mx = max_hp(p);
      if (h >= mx) break;
      // Replaces any other status with sleep of count 2, marked by bit 0x80 as self-inflicted: two
      // turns are lost, the second being the one it wakes on.
      set_status(p, 0x82);
      heal(p, mx);
      clear(p, V_TOXIC);
      set_vfield(p, TOXIC_SHIFT, 5, 0);
      break;
    }
    case Effect::Substitute: {
      if (has(p, V_SUBSTITUTE)) break;
      // Fails below a quarter of max HP (exactly a quarter: made, then faints).
      uint16_t cost = max_hp(p) / 4, h = hp(p);
      // Multiplying avoids the truncation of the cost: with 203 maximum HP the cost is 50, yet 50
      // HP fails (200 < 203) and 51 works. The substitute gets the cost plus 1, held to 255 by its
      // 8-bit field.
      if (uint32_t(h) * 4 < max_hp(p)) break;
      damage_hp(p, cost);
      set(p, V_SUBSTITUTE);
      set_vfield(p, SUB_HP_SHIFT, 8, cost + 1u > 255 ? 255 : cost + 1u);
      break;
    }
    case Effect::Transform: {
      uint8_t *a = active(p), *t = active(q);
      // Read now, because the loop below overwrites the slots this lookup depends on.
      uint8_t held = disabled_move(p);
      // Four 2-byte stats from Attack on, so maximum HP stays the user's own. Current values are
      // copied, along with the stages behind them.
      std::memcpy(a + A_STATS + 2, t + A_STATS + 2, 8);
      a[A_SPECIES] = t[A_SPECIES];
      a[A_TYPES] = t[A_TYPES];
      st32(a + A_BOOSTS, ld32(t + A_BOOSTS));
      for (int i = 0; i < 4; i++) {
        uint8_t x = move_at(q, i);
        a[A_MOVES + 2 * i] = x;
        uint8_t mp = x ? MOVES[x].pp : 0;
        a[A_MOVES + 2 * i + 1] = x ? (mp < 5 ? mp : 5) : 0;
      }
      set(p, V_TRANSFORMED);
      // Remembers whose party record base_stat must read when a later stage change rebuilds a
      // stat.
      set_vfield(p, TRANSFORM_SHIFT, 3, order(q)[0] <= 6 ? order(q)[0] : 0);
      rekey_disable(p, held);
      break;
    }
    case Effect::Mimic: {
      if (!hits(p, mv)) break;
      // When Metronome or Mirror Move called it and the user has no Mimic slot to replace, it
      // fails before drawing a slot.
      int s = find_slot(p, m);
      int slots[4], n = 0;
      for (int i = 0; i < 4; i++)
        if (move_at(q, i)) slots[n++] = i;
      if (s < 0 || !n) break;
      uint8_t held = disabled_move(p);
      // Only the active slot changes, and its PP carries over; the party record brings Mimic back
      // after a switch.
      active(p)[A_MOVES + 2 * s] = move_at(q, slots[range(uint32_t(n))]);
      rekey_disable(p, held);
      break;
    }
    case Effect::Conversion:
      active(p)[A_TYPES] = active(q)[A_TYPES];
      break;
    case Effect::Fail:  // Whirlwind and Roar still roll their accuracy
      hits(p, mv);
      break;
    case Effect::Splash:
      break;
  }
  // Moves with this flag leave the last damage as they found it, and that old amount is added once
  // more to a Bide in progress.
  if (mv.flags & data::KEEPS_DAMAGE) {
    set_last_damage(before);
    if (has(q, V_BIDE)) set_vfield(q, STATE_SHIFT, 16, (vfield(q, STATE_SHIFT, 16) + before) & 0xFFFF);
  } else if (!damaged) {
    set_last_damage(0);
  }
}

// ---------------------------------------------------------------- choices

uint8_t list_switches(const uint8_t *b, int player, pkmn_choice *out, size_t len, uint8_t n) {
  const uint8_t *s = b + player * SIDE_SIZE;
  for (int slot = 2; slot <= 6 && n < len; slot++) {
    uint8_t e = s[ORDER + slot - 1];
    if (e < 1 || e > 6) continue;
    if (ld16(s + (e - 1) * POKEMON_SIZE + P_HP) == 0) continue;
    out[n++] = uint8_t(slot << 2 | PKMN_CHOICE_SWITCH);
  }
  return n;
}

// Lists switches before moves, and legal() accepts exactly what is listed here, so this function
// also defines which inputs an update takes.
uint8_t list_choices(const uint8_t *b, int player, pkmn_choice_kind request, pkmn_choice *out,
                     size_t len) {
  if (len == 0) return 0;
  if (request == PKMN_CHOICE_SWITCH) {
    uint8_t n = list_switches(b, player, out, len, 0);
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
  // The one choice is a placeholder for slot 1. move_action ignores the slot during these states,
  // and switching is not offered.
  if (v & (V_THRASHING | V_CHARGING | V_RECHARGING | V_RAGE)) {
    out[0] = 5;
    return 1;
  }
  uint8_t n = list_switches(b, player, out, len, 0);
  if (n >= len) return n;
  auto mv = [&](int i) {
    uint8_t m = a[A_MOVES + 2 * i];
    return m <= data::STRUGGLE ? m : uint8_t(0);
  };
  int disabled = int(field(v, DISABLED_SLOT_SHIFT, 3));
  if (mv(0) == 0) {
    out[n++] = 1;
    return n;
  }
  // Bide and binding still allow switching, but the move is narrowed to the slot that holds it.
  // Binding keeps its slot at 0 PP, where Bide offers Struggle instead. If no slot matches, the
  // ordinary list follows.
  if (v & (V_BIDE | V_BINDING)) {
    uint8_t locked = (v & V_BIDE) ? data::BIDE : s[LAST_SELECTED];
    for (int i = 0; i < 4 && mv(i); i++) {
      if (mv(i) != locked) continue;
      if ((v & V_BIDE) && (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1)) out[n++] = 1;
      else out[n++] = uint8_t((i + 1) << 2 | PKMN_CHOICE_MOVE);
      return n;
    }
  }
  uint8_t before = n;
  for (int i = 0; i < 4 && mv(i) && n < len; i++) {
    if (a[A_MOVES + 2 * i + 1] == 0 || disabled == i + 1) continue;
    out[n++] = uint8_t((i + 1) << 2 | PKMN_CHOICE_MOVE);
  }
  // With no PP left or the last usable move disabled, Struggle is offered: a move choice with slot
  // 0.
  if (n == before && n < len) out[n++] = 1;
  return n;
}

// What each player must choose now, from the battle alone.
void requests(Battle &bt, pkmn_choice_kind req[2]) {
  req[0] = req[1] = PKMN_CHOICE_PASS;
  uint16_t t = ld16(bt.b + TURN);
  if (t == 0 || t >= MAX_TURN) return;
  if (!bt.alive(0) || !bt.alive(1)) return;
  bool f0 = bt.fainted(0), f1 = bt.fainted(1);
  if (f0 || f1) {
    if (f0) req[0] = PKMN_CHOICE_SWITCH;
    if (f1) req[1] = PKMN_CHOICE_SWITCH;
    return;
  }
  req[0] = req[1] = PKMN_CHOICE_MOVE;
}

bool legal(const uint8_t *b, int player, pkmn_choice_kind req, pkmn_choice c) {
  pkmn_choice buf[9];
  uint8_t n = list_choices(b, player, req, buf, 9);
  for (uint8_t i = 0; i < n; i++)
    if (buf[i] == c) return true;
  return false;
}

}  // namespace

extern "C" {

PKMN_API pkmn_result_kind pkmn_result_type(pkmn_result result) { return result & 0x0F; }
PKMN_API pkmn_choice_kind pkmn_result_p1(pkmn_result result) { return (result >> 4) & 3; }
PKMN_API pkmn_choice_kind pkmn_result_p2(pkmn_result result) { return (result >> 6) & 3; }

PKMN_API void pkmn_gen1_battle_options_set(pkmn_gen1_battle_options *options,
                                           const pkmn_gen1_log_options *,
                                           const pkmn_gen1_chance_options *,
                                           const pkmn_gen1_calc_options *) {
  if (!options) return;
  // Everything but the chance durations is reset.
  std::memset(options->bytes + 8, 0, PKMN_GEN1_BATTLE_OPTIONS_SIZE - 8);
}

PKMN_API pkmn_gen1_chance_durations *
pkmn_gen1_battle_options_chance_durations(pkmn_gen1_battle_options *options) {
  // Points into the caller's options, whose first 8 bytes are the durations, so it lives only as
  // long as they do.
  return options ? reinterpret_cast<pkmn_gen1_chance_durations *>(options->bytes) : nullptr;
}

// Both choices are checked before anything is written, so an error leaves the battle as it was.
// One call covers the start, one turn or one round of forced switches.
PKMN_API pkmn_result pkmn_gen1_battle_update(pkmn_gen1_battle *battle, pkmn_choice c1,
                                             pkmn_choice c2, pkmn_gen1_battle_options *options) {
  if (!battle) return PKMN_RESULT_ERROR;
  uint8_t scratch[8] = {0};
  Battle bt{};
  bt.b = battle->bytes;
  // Without options the durations go to a local buffer and are dropped on return.
  bt.dur = options ? options->bytes : scratch;
  pkmn_choice_kind req[2];
  requests(bt, req);
  if (!legal(bt.b, 0, req[0], c1) || !legal(bt.b, 1, req[1], c2)) return PKMN_RESULT_ERROR;
  bt.seed = ld64(bt.b + RNG);
  if (ld16(bt.b + TURN) == 0) {
    bt.start();
  } else if (ld16(bt.b + TURN) >= MAX_TURN) {
    return PKMN_RESULT_TIE;
  } else if (!bt.alive(0) || !bt.alive(1) || ld16(bt.b + TURN) >= MAX_TURN) {
    // Over: passing again changes nothing.
  } else if (req[0] == PKMN_CHOICE_MOVE) {
    bt.turn(c1, c2);
  } else {
    bt.forced_switches(c1, c2);
  }
  // The seed goes back into the battle so the next update continues the same sequence; result()
  // then advances the turn.
  st64(bt.b + RNG, bt.seed);
  return bt.result();
}

PKMN_API uint8_t pkmn_gen1_battle_choices(const pkmn_gen1_battle *battle, pkmn_player player,
                                          pkmn_choice_kind request, pkmn_choice out[],
                                          size_t len) {
  if (!battle || !out) return 0;
  return list_choices(battle->bytes, player ? 1 : 0, request, out, len);
}

}  // extern "C"
