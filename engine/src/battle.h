// The battle being updated: the battle bytes and chance durations seen
// through accessors, the generator, and the mechanics, one file each:
//
//   switching.cpp          a Pokemon coming in and going out; the leads
//   turn.cpp               turn order, the end of a turn, the result
//   residual.cpp           poison, burn and Leech Seed after each action
//   before_move.cpp        sleep, freeze, being bound, flinch, Disable's
//                          count, confusion and paralysis before a move
//   move_action.cpp        what a chosen move turns into: locks and PP
//   moves.cpp              using a move: the dispatch to its effect
//   accuracy.cpp           hit or miss
//   critical_hits.cpp      the critical-hit chance; Focus Energy
//   damage.cpp             type effectiveness, the damage formula, a hit
//                          with recoil, drain and Hyper Beam's recharge
//   secondary_effects.cpp  chances to burn, freeze, paralyse, poison,
//                          flinch, confuse or lower a stat; thawing by fire
//   substitute.cpp         dealing damage to a substitute or HP; Substitute
//   stats.cpp              stat stages and modified stats; stat moves,
//                          Haze, Mist
//   screens.cpp            Reflect and Light Screen
//   status_moves.cpp       sleep, confusion, paralysis, poison and Leech
//                          Seed moves
//   healing.cpp            Recover, Soft-Boiled, Rest
//   fixed_damage.cpp       Sonic Boom, Seismic Toss, Psywave, Super Fang,
//                          the OHKO moves
//   counter.cpp            Counter
//   bide.cpp               Bide
//   thrash.cpp             Thrash and Petal Dance
//   charging.cpp           two-turn moves, Dig and Fly, Hyper Beam's recharge
//   rage.cpp               Rage
//   trapping.cpp           Wrap, Bind, Clamp, Fire Spin
//   disable.cpp            Disable
//   transform.cpp          Transform, Mimic, Conversion
//   metronome.cpp          Metronome and Mirror Move
//   choices.cpp            the legal choices
//   c_interface.cpp        the C entry points of pkmn.h
#pragma once
#include "data.h"
#include "layout.h"
#include "pkmn.h"
#include "pkmn_gen1_data.h"
#include "pkmn_gen1_trace.h"
#include "random.h"

namespace gen1::engine {

using namespace gen1::layout;
using data::Effect;
using data::Move;
using data::MOVES;

inline constexpr int MAX_TURN = 1000;  // the battle is a draw once this turn would start

inline constexpr uint8_t STAGE_NUM[13] = PKMN_GEN1_STAGE_NUMERATORS;
inline constexpr uint8_t STAGE_DEN[13] = PKMN_GEN1_STAGE_DENOMINATORS;

// Hit counts of the 2-5 multi-hit and binding moves: 3/8, 3/8, 1/8, 1/8.
inline constexpr uint8_t TWO_TO_FIVE[8] = {2, 2, 2, 3, 3, 3, 4, 5};

// The caller's event buffer of pkmn_gen1_battle_update_traced.
struct Trace {
  pkmn_gen1_event *events;
  size_t capacity;
  size_t count;
  [[gnu::cold, gnu::noinline]] void add(int kind, int p, uint8_t move, uint16_t value) {
    if (count < capacity) events[count] = {uint8_t(kind), uint8_t(p), move, 0, value};
    count++;
  }
};

struct Battle {
  uint8_t *b;
  uint8_t *dur;  // 8 bytes of chance durations
  Random rng;
  Trace *trace = nullptr;  // null unless the update was asked for a trace
  // Turn-local facts.
  bool binder_left[2];   // player's binding Pokemon switched out this turn
  bool bind_ended[2];    // player's binding ran out this turn
  bool locked_bind[2];   // player started the turn binding
  bool pending_move[2];  // player still has a move to make this turn
  bool recharge_due[2];  // player started the turn having to recharge
  bool lost_action[2];   // Haze cured player's sleep or freeze before it moved

  uint32_t range(uint32_t n) { return rng.range(n); }
  // One event for the trace; a test of a null pointer when untraced.
  void note(int kind, int p, uint8_t move = 0, uint16_t value = 0) {
    if (trace) [[unlikely]]
      trace->add(kind, p, move, value);
  }
  static uint8_t number(const Move &mv) { return uint8_t(&mv - MOVES); }
  bool chance(uint32_t p, uint32_t q) { return rng.chance(p, q); }

  // --- the battle bytes
  uint8_t *side(int p) { return b + p * SIDE_SIZE; }
  uint8_t *active(int p) { return side(p) + ACTIVE; }
  uint8_t *order(int p) { return side(p) + ORDER; }
  // Party record at an order position, or nullptr if that entry is empty.
  uint8_t *member(int p, int pos) {
    uint8_t e = order(p)[pos];
    if (e < 1 || e > 6) return nullptr;
    return side(p) + (e - 1) * POKEMON_SIZE;
  }
  uint8_t *mon(int p) { return member(p, 0); }
  uint16_t hp(int p) {
    uint8_t *m = mon(p);
    return m ? ld16(m + P_HP) : 0;
  }
  uint16_t max_hp(int p) {
    uint8_t *m = mon(p);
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
  uint64_t vol(int p) { return ld64(active(p) + A_VOLATILES); }
  void set_vol(int p, uint64_t v) { st64(active(p) + A_VOLATILES, v); }
  bool has(int p, uint64_t bit) { return (vol(p) & bit) != 0; }
  void set(int p, uint64_t bit) { set_vol(p, vol(p) | bit); }
  void clear(int p, uint64_t bit) { set_vol(p, vol(p) & ~bit); }
  uint64_t vfield(int p, int shift, int bits) { return field(vol(p), shift, bits); }
  void set_vfield(int p, int shift, int bits, uint64_t x) { set_vol(p, with_field(vol(p), shift, bits, x)); }
  uint16_t stat(int p, int s) { return ld16(active(p) + A_STATS + 2 * s); }
  void set_stat(int p, int s, uint16_t v) { st16(active(p) + A_STATS + 2 * s, v); }
  uint8_t type1(int p) { return active(p)[A_TYPES] & 15; }
  uint8_t type2(int p) { return active(p)[A_TYPES] >> 4; }
  bool has_type(int p, uint8_t t) { return type1(p) == t || type2(p) == t; }
  int boost(int p, int i) {
    uint32_t w = ld32(active(p) + A_BOOSTS);
    int v = int((w >> (4 * i)) & 15);
    if (v >= 8) v -= 16;
    return v < -6 ? -6 : v > 6 ? 6 : v;
  }
  void set_boost(int p, int i, int v) {
    uint32_t w = ld32(active(p) + A_BOOSTS);
    w = (w & ~(15u << (4 * i))) | (uint32_t(v & 15) << (4 * i));
    st32(active(p) + A_BOOSTS, w);
  }
  uint8_t move_at(int p, int slot) {  // slot 0-3; 0 for empty or out of range
    uint8_t m = active(p)[A_MOVES + 2 * slot];
    return m <= data::STRUGGLE ? m : 0;
  }
  uint8_t &pp_at(int p, int slot) { return active(p)[A_MOVES + 2 * slot + 1]; }
  uint8_t last_used(int p) {
    uint8_t m = side(p)[LAST_USED];
    return m <= data::STRUGGLE ? m : 0;
  }
  // Of the party record's species: a transformed Pokemon keeps its own.
  uint8_t base_species_speed(int p) {
    uint8_t *m = mon(p);
    uint8_t s = m ? m[P_SPECIES] : 0;
    return s >= 1 && s <= 151 ? data::SPECIES[s].base[3] : 0;
  }
  uint16_t last_damage() { return ld16(b + LAST_DAMAGE); }
  void set_last_damage(uint16_t v) { st16(b + LAST_DAMAGE, v); }
  // A move that keeps the last damage: it stays, and q's Bide stores it again.
  void keep_damage(int q, uint16_t before) {
    set_last_damage(before);
    if (has(q, V_BIDE)) set_vfield(q, STATE_SHIFT, 16, (vfield(q, STATE_SHIFT, 16) + before) & 0xFFFF);
  }
  bool alive(int p) {
    for (int i = 0; i < 6; i++) {
      uint8_t *m = member(p, i);
      if (m && ld16(m + P_HP)) return true;
    }
    return false;
  }

  // --- chance durations
  uint32_t dword(int p) { return ld32(dur + 4 * p); }
  void set_dword(int p, uint32_t v) { st32(dur + 4 * p, v); }
  void dur_set(int p, int shift, int bits, uint32_t x) {
    uint32_t mask = ((1u << bits) - 1) << shift;
    set_dword(p, (dword(p) & ~mask) | ((x << shift) & mask));
  }
  uint32_t dur_get(int p, int shift, int bits) { return (dword(p) >> shift) & ((1u << bits) - 1); }
  void dur_start(int p, int shift, int bits) { dur_set(p, shift, bits, 1); }
  void dur_inc(int p, int shift, int bits) {
    uint32_t v = dur_get(p, shift, bits);
    if (v < (1u << bits) - 1) dur_set(p, shift, bits, v + 1);
  }
  void dur_end(int p, int shift, int bits) { dur_set(p, shift, bits, 0); }

  // --- HP
  // Takes up to d HP from p's active Pokemon; returns what it lost.
  uint16_t damage_hp(int p, uint32_t d) {
    uint8_t *m = mon(p);
    if (!m) return 0;
    uint16_t h = ld16(m + P_HP);
    uint16_t lost = d >= h ? h : uint16_t(d);
    st16(m + P_HP, uint16_t(h - lost));
    return lost;
  }
  void heal(int p, uint32_t x) {
    uint8_t *m = mon(p);
    if (!m) return;
    uint16_t h = ld16(m + P_HP), mx = ld16(m + P_STATS);
    if (h >= mx) return;
    uint32_t n = h + x;
    st16(m + P_HP, uint16_t(n > mx ? mx : n));
  }

  // --- switching.cpp
  void switch_in(int p, int pos);
  void start();
  void forced_switches(pkmn_choice c1, pkmn_choice c2);
  // --- turn.cpp, residual.cpp, before_move.cpp, move_action.cpp
  void turn(pkmn_choice c1, pkmn_choice c2);
  pkmn_result result();
  void residual(int p);
  bool before_move(int p, int slot);
  void cant_move(int p, bool paralysis);
  void move_action(int p, pkmn_choice c);
  void spend_pp(int p, int slot);
  int find_slot(int p, uint8_t m);
  // --- moves.cpp
  void use(int p, uint8_t m, bool charged);
  // --- accuracy.cpp, critical_hits.cpp, damage.cpp
  bool hits(int p, const Move &mv);
  bool crit(int p, const Move &mv);
  int effectiveness(const Move &mv, int q);  // x100, 0 immune
  uint32_t damage(int p, const Move &mv, bool crit);
  bool attack(int p, const Move &mv);
  // --- secondary_effects.cpp
  void secondary_effect(int p, const Move &mv, bool to_sub, bool broke);
  // --- substitute.cpp
  struct Hit {
    uint16_t dealt = 0;
    bool sub = false, broke = false;
  };
  Hit deal(int p, uint32_t d);
  void hit_sub_or_self(int p, uint32_t d);
  void substitute(int p);
  // --- stats.cpp, screens.cpp
  uint16_t base_stat(int p, int s);
  void recompute(int p, int s);
  void paralysis_drop(int p);
  void burn_drop(int p);
  void reapply_drops(int p);
  void stat_change(int p, int q, int stat, int stages);
  void lower_stat(int p, int q, int stat, int stages);
  void stat_up(int p, const Move &mv);
  void stat_down(int p, const Move &mv);
  void haze(int p);
  void screen(int p, Effect e);
  // --- status_moves.cpp
  void confuse(int q);
  void put_to_sleep(int q);
  void status_move(int p, const Move &mv);
  // --- healing.cpp
  void heal_move(int p);
  void rest(int p);
  // --- fixed_damage.cpp, counter.cpp
  bool fixed_damage(int p, const Move &mv, uint16_t before);
  bool ohko(int p, const Move &mv);
  bool counter_fails(int p, uint16_t before);
  // --- bide.cpp
  void start_bide(int p);
  void bide_turn(int p);
  // --- thrash.cpp
  void start_thrash(int p);
  void thrash_turn(int p, uint8_t m);
  // --- charging.cpp
  bool start_charge(int p, Effect e);
  void charged_turn(int p, uint8_t m);
  void recharge(int p);
  // --- rage.cpp
  void start_rage(int p);
  void rage_turn(int p, uint8_t m);
  void rage_hit(int q);
  // --- trapping.cpp
  bool bind(int p, const Move &mv);
  void start_binding(int p, uint16_t dmg);
  void binding_turn(int p, uint8_t m);
  // --- disable.cpp
  void disable(int p, const Move &mv);
  void disable_countdown(int p);
  bool disabled_slot(int p, int slot);
  uint8_t disabled_move(int p);
  void rekey_disable(int p, uint8_t m);
  // --- transform.cpp
  void transform(int p);
  void mimic(int p, const Move &mv, uint8_t m);
  void conversion(int p);
  // --- metronome.cpp
  bool call_other_move(int p, Effect e, uint16_t before);
};

// --- choices.cpp
uint8_t list_choices(const uint8_t *b, int player, pkmn_choice_kind request, pkmn_choice *out, size_t len);
void requests(Battle &bt, pkmn_choice_kind req[2]);
bool legal(const uint8_t *b, int player, pkmn_choice_kind req, pkmn_choice c);

}  // namespace gen1::engine
