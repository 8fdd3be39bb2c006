// Test helper: lays out battles in bytes with the Generation I stat formula,
// independently of the engine's own code, and reads fields back.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../../engine/src/data.h"
#include "check.h"
#include "pkmn.h"
#include "pkmn_bytes.h"

namespace fx {

// Builds a battle's bytes from short team lists, steps it through the engine and lets tests read
// or overwrite those bytes. The Battle constructor turns each Mon into a 24-byte party record
// through put_mon and gen1_stat, then writes the party order and the seed. The active record stays
// zero until start() sends out the leads, so accessors that read it need that call first. HP and
// status are read from the party record; stats, boosts and volatile bits come from the active one.
struct Mon {
  uint8_t species;
  std::vector<uint8_t> moves;
  uint8_t level = 100;
  uint8_t dv = 15;  // same DV for atk/def/spe/spc (hp DV follows)
  uint16_t stat_exp = 65535;
};

// Integer division truncates at each step, so the order matters. Base 100, DV 15, full stat
// experience at level 50: the root rounds up to 256 and is capped at 255, 255 / 4 = 63, (115 * 2 +
// 63) * 50 / 100 = 146, and 5 more gives 151.
inline uint16_t gen1_stat(int base, int dv, int stat_exp, int level, bool hp) {
  int e = int(std::ceil(std::sqrt(double(stat_exp))));
  if (e > 255) e = 255;
  int v = ((base + dv) * 2 + e / 4) * level / 100;
  return uint16_t(hp ? v + level + 10 : v + 5);
}

inline void st16(uint8_t *p, uint16_t v) { pkmn_store16(p, v); }
inline uint16_t ld16(const uint8_t *p) { return pkmn_load16(p); }
inline uint64_t ld64(const uint8_t *p) { return pkmn_load64(p); }
inline void st64(uint8_t *p, uint64_t v) { pkmn_store64(p, v); }

inline void put_mon(uint8_t *rec, const Mon &m) {
  const auto &sp = gen1::data::SPECIES[m.species];
  // All four bits copy the DV's low bit, because the four other DVs are equal here: 15 gives 15,
  // 14 gives 0.
  int hp_dv = ((m.dv & 1) << 3) | ((m.dv & 1) << 2) | ((m.dv & 1) << 1) | (m.dv & 1);
  st16(rec, gen1_stat(sp.base[0], hp_dv, m.stat_exp, m.level, true));
  for (int s = 1; s < 5; s++) st16(rec + 2 * s, gen1_stat(sp.base[s], m.dv, m.stat_exp, m.level, false));
  for (size_t i = 0; i < 4; i++) {
    uint8_t mv = i < m.moves.size() ? m.moves[i] : 0;
    rec[10 + 2 * i] = mv;
    rec[11 + 2 * i] = mv ? gen1::data::MOVES[mv].pp : 0;
  }
  st16(rec + 18, ld16(rec));
  rec[20] = 0;
  rec[21] = m.species;
  rec[22] = sp.types;
  rec[23] = m.level;
}

// Offsets into the battle.
inline int side(int p) { return p * 184; }
// Players and party slots count from 0: player 1's second record starts at 184 + 24 = 208.
inline int party(int p, int i) { return side(p) + 24 * i; }
inline int active(int p) { return side(p) + 144; }

struct Battle {
  pkmn_gen1_battle b{};
  pkmn_gen1_battle_options o{};
  pkmn_result last = 0;

  Battle(std::initializer_list<Mon> p1, std::initializer_list<Mon> p2, uint64_t seed = 1) {
    int p = 0;
    for (auto team : {p1, p2}) {
      int i = 0;
      for (const Mon &m : team) {
        put_mon(b.bytes + party(p, i), m);
        // Order entries are 1-based party positions, and 0 means an empty place. A team must have
        // at most six members, or its records would run into the active record at 144.
        b.bytes[side(p) + 176 + i] = uint8_t(i + 1);
        i++;
      }
      p++;
    }
    st64(b.bytes + 376, seed);
  }
  pkmn_result update(pkmn_choice c1, pkmn_choice c2) {
    pkmn_gen1_battle_options_set(&o, nullptr, nullptr, nullptr);
    last = pkmn_gen1_battle_update(&b, c1, c2, &o);
    return last;
  }
  pkmn_result start() { return update(0, 0); }
  uint8_t *at(int off) { return b.bytes + off; }
  // The active Pokemon's party record.
  uint8_t *mon(int p) { return at(party(p, b.bytes[side(p) + 176] - 1)); }
  uint16_t hp(int p) { return ld16(mon(p) + 18); }
  void set_hp(int p, uint16_t v) { st16(mon(p) + 18, v); }
  uint16_t max_hp(int p) { return ld16(mon(p)); }
  uint8_t &status(int p) { return mon(p)[20]; }
  uint16_t stat(int p, int s) { return ld16(at(active(p) + 2 * s)); }
  void set_stat(int p, int s, uint16_t v) { st16(at(active(p) + 2 * s), v); }
  uint64_t vol(int p) { return ld64(at(active(p) + 16)); }
  void set_vol(int p, uint64_t v) { st64(at(active(p) + 16), v); }
  bool flag(int p, int bit) { return (vol(p) >> bit) & 1; }
  // Stages are signed nibbles, the even index in the low half. Byte 2 holding 0x0A gives boost(p,
  // 4) = 10 - 16 = -6.
  int boost(int p, int i) {
    int v = (at(active(p) + 12)[i / 2] >> (4 * (i % 2))) & 15;
    return v >= 8 ? v - 16 : v;
  }
  // Slots count from 0 here and in move() below, while the choice makers fx::move and fx::swap are
  // called with slots from 1.
  uint8_t pp(int p, int slot) { return at(active(p) + 25)[2 * slot]; }
  uint8_t move(int p, int slot) { return at(active(p) + 24)[2 * slot]; }
  uint32_t duration(int p) {
    uint32_t v;
    std::memcpy(&v, pkmn_gen1_battle_options_chance_durations(&o)->bytes + 4 * p, 4);
    return v;
  }
  std::vector<pkmn_choice> choices(int p, pkmn_choice_kind req) {
    pkmn_choice out[9] = {0};
    uint8_t n = pkmn_gen1_battle_choices(&b, pkmn_player(p), req, out, 9);
    return std::vector<pkmn_choice>(out, out + n);
  }
};

// The low two bits hold the kind and the slot sits above them: move(1) is 5, swap(2) is 10.
inline constexpr pkmn_choice move(int slot) { return pkmn_choice(slot << 2 | 1); }
inline constexpr pkmn_choice swap(int slot) { return pkmn_choice(slot << 2 | 2); }

// Runs turns with the given choices until cond holds (at most n turns);
// returns whether it did.
template <class F>
bool until(Battle &bt, pkmn_choice c1, pkmn_choice c2, F cond, int n = 40) {
  // The condition is tested only after an update, so at least one turn is played even if it
  // already held.
  for (int i = 0; i < n; i++) {
    bt.update(c1, c2);
    if (cond()) return true;
  }
  return false;
}

// Room for any damage: max and current HP raised to hp.
inline void big_hp(Battle &bt, int p, uint16_t hp = 2000) {
  // Only the party record changes; the active record's own copy of the maximum, stat(p, 0), keeps
  // its old value.
  st16(bt.mon(p), hp);
  bt.set_hp(p, hp);
}

// Species, moves and stats by name. Level 100, DVs 15, full stat
// experience: stat = (base + 15) * 2 + 68, HP = (base + 15) * 2 + 173.
// Chansey: HP 703, atk/def 108, spe 198, spc 308. Snorlax: HP 523, atk 318,
// def 228, spe 158. Tauros: HP 353, atk 298, spe 318. Ditto: HP 299,
// others 194. Pidgeot: HP 369, spe 298.
namespace id {
enum : uint8_t {
  VENUSAUR = 3,
  CHARIZARD = 6,
  PIDGEOT = 18,
  RATICATE = 20,
  GENGAR = 94,
  GOLEM = 76,
  ELECTRODE = 101,
  CHANSEY = 113,
  STARMIE = 121,
  TAUROS = 128,
  GYARADOS = 130,
  DITTO = 132,
  PORYGON = 137,
  SNORLAX = 143,
};
enum : uint8_t {
  FIRE_PUNCH = 7,
  SWORDS_DANCE = 14,
  WHIRLWIND = 18,
  JUMP_KICK = 26,
  FURY_ATTACK = 31,
  TACKLE = 33,
  BODY_SLAM = 34,
  WRAP = 35,
  THRASH = 37,
  DOUBLE_EDGE = 38,
  GROWL = 45,
  DISABLE = 50,
  EMBER = 52,
  HYPER_BEAM = 63,
  COUNTER = 68,
  SEISMIC_TOSS = 69,
  ABSORB = 71,
  MEGA_DRAIN = 72,
  LEECH_SEED = 73,
  FIRE_SPIN = 83,
  THUNDERBOLT = 85,
  THUNDER_WAVE = 86,
  FISSURE = 90,
  DIG = 91,
  TOXIC = 92,
  AGILITY = 97,
  QUICK_ATTACK = 98,
  RAGE = 99,
  TELEPORT = 100,
  MIMIC = 102,
  RECOVER = 105,
  CONFUSE_RAY = 109,
  HAZE = 114,
  FOCUS_ENERGY = 116,
  BIDE = 117,
  METRONOME = 118,
  MIRROR_MOVE = 119,
  FIRE_BLAST = 126,
  SWIFT = 129,
  GLARE = 137,
  DREAM_EATER = 138,
  LEECH_LIFE = 141,
  SPORE = 147,
  PSYWAVE = 149,
  SPLASH = 150,
  EXPLOSION = 153,
  REST = 156,
  CONVERSION = 160,
  SUPER_FANG = 162,
  SLASH = 163,
  SUBSTITUTE = 164,
  TRANSFORM = 144,
};
// Indexes for stat() and set_stat(); index 0 is maximum HP.
enum { ATK = 1, DEF = 2, SPE = 3, SPC = 4 };
}  // namespace id

}  // namespace fx
