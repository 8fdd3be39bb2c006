/*
 * Reads two players' sides straight from the battle's bytes and reduces them to a short vector of
 * numbers, each player 0's figure minus player 1's. Side wraps the raw pointers and decodes
 * stages, stats, status and HP; the damage and speed helpers work only through it. leaf_features
 * fills one row per player before subtracting, and fitted_value turns the differences into a value
 * between 0 and 1 with a weighted sum and a logistic curve. Nothing is kept between calls.
 */
#include "search/leaf_features.h"

#include <cmath>
#include <initializer_list>

#include "fitted_weights.h"
#include "pkmn_gen1_builder.h"
#include "pkmn_gen1_data.h"

namespace search {

const char *const LEAF_FEATURE_NAMES[LEAF_FEATURE_COUNT] = {
    "hp_share", "standing", "active_hp",      "asleep_frozen", "paralysed",      "poison_burn",  "healthy",
    "damage",   "faster",   "first_knockout", "attack_stages", "defence_stages", "speed_stages",
};

namespace {

constexpr size_t SIDE = PKMN_GEN1_SIDE_SIZE, MON = PKMN_GEN1_POKEMON_SIZE, ACTIVE = PKMN_GEN1_SIDE_ACTIVE;
constexpr size_t STATUS = 20, LEVEL = 23;  // party record
constexpr size_t BOOSTS = 12;              // active record: 4-bit signed stages, Attack first
constexpr size_t VOLATILES = 16;           // active record: u64 flags
constexpr uint64_t LIGHT_SCREEN = 1ull << 15, REFLECT = 1ull << 16;
constexpr uint8_t BURN = 0x10, FREEZE = 0x20, PARALYSIS = 0x40;
// The order matters: a Stat is the index of the 16-bit number in the active record, and one less
// is its stage index.
enum Stat { HP, ATK, DEF, SPE, SPC };

uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int STAGE_NUM[13] = PKMN_GEN1_STAGE_NUMERATORS;
constexpr int STAGE_DEN[13] = PKMN_GEN1_STAGE_DENOMINATORS;

struct Side {
  const uint8_t *side, *active, *mon;  // mon: the active's party record (null if none)
  int stage(int i) const {
    // Two stages share a byte, low nibble first: byte 0xE1 at i = 0 gives 1, at i = 1 gives 14,
    // which becomes -2.
    const int v = (active[BOOSTS + i / 2] >> (4 * (i & 1))) & 15;
    const int s = v >= 8 ? v - 16 : v;
    // The clamp keeps stat's table index, stage + 6, within 0..12.
    return s < -6 ? -6 : s > 6 ? 6 : s;
  }
  // Takes ATK to SPC only, since HP has no stage.
  double stat(int s) const {
    const int st = stage(s - 1) + 6;
    return double(get16(active + 2 * s)) * STAGE_NUM[st] / STAGE_DEN[st];
  }
  uint8_t status() const { return mon ? mon[STATUS] : 0; }
  uint16_t hp() const { return mon ? get16(mon + PKMN_GEN1_POKEMON_HP) : 0; }
  uint64_t volatiles() const {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | active[VOLATILES + i];
    return v;
  }
};

// The first order byte is a party position counted from 1, so 3 selects the third record. Any
// value outside 1..6 leaves mon null, which status() and hp() read as 0.
Side side_of(const pkmn_gen1_battle &b, int p) {
  const uint8_t *side = b.bytes + p * SIDE;
  const uint8_t idx = side[PKMN_GEN1_SIDE_ORDER];
  return {side, side + ACTIVE, idx >= 1 && idx <= 6 ? side + (idx - 1) * MON : nullptr};
}

double speed(const Side &s) { return s.stat(SPE) * (s.status() & PARALYSIS ? 0.25 : 1.0); }

// The attacker's best expected damage with a move it has PP for, as a share
// of the defender's HP (at most 1): the game's damage formula at the mean
// roll, times accuracy; no critical hits.
double best_damage(const Side &a, const Side &d) {
  const uint16_t foe_hp = d.hp();
  // Also keeps the division by foe_hp below from meeting zero.
  if (!a.mon || !foe_hp) return 0;
  const double level = a.mon[LEVEL];
  const uint8_t own = a.active[PKMN_GEN1_ACTIVE_TYPES], foe = d.active[PKMN_GEN1_ACTIVE_TYPES];
  const uint64_t screens = d.volatiles();
  double best = 0;
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t move = a.active[PKMN_GEN1_ACTIVE_MOVES + 2 * slot];
    // A move's id is followed by its PP; an empty slot or a spent move is passed over.
    if (!move || !a.active[PKMN_GEN1_ACTIVE_MOVES + 2 * slot + 1]) continue;
    pkmn_gen1_move_data m;
    if (!pkmn_gen1_move_data_get(move, &m) || !m.power) continue;
    double damage;
    if (m.power == 1) {  // fixed damage: the level is the common case (Seismic Toss, Night Shade)
      damage = level;
    } else {
      double attack = a.stat(m.physical ? ATK : SPC), defence = d.stat(m.physical ? DEF : SPC);
      if (m.physical && (a.status() & BURN)) attack /= 2;
      if (screens & (m.physical ? REFLECT : LIGHT_SCREEN)) defence *= 2;
      if (defence < 1) defence = 1;
      // Only the level term is rounded down. At level 100, power 100 and equal stats this is 42 *
      // 100 / 50 + 2 = 86.
      damage = std::floor(2 * level / 5 + 2) * m.power * attack / defence / 50 + 2;
      if (m.type == (own & 15) || m.type == (own >> 4)) damage *= 1.5;
      damage *= pkmn_gen1_type_effectiveness(m.type, foe & 15) / 10.0;
      // A single-typed defender has the same type in both nibbles, so the second factor must be
      // skipped or it would count twice.
      if ((foe >> 4) != (foe & 15)) damage *= pkmn_gen1_type_effectiveness(m.type, foe >> 4) / 10.0;
      damage *= 236.0 / 255.0;  // the mean of the 217..255 roll
    }
    damage *= (m.accuracy ? m.accuracy : 100) / 100.0;
    if (damage > best) best = damage;
  }
  const double share = best / foe_hp;
  return share < 1 ? share : 1;
}

}  // namespace

void leaf_features(const pkmn_gen1_battle &battle, float out[LEAF_FEATURE_COUNT]) {
  const Side s[2] = {side_of(battle, 0), side_of(battle, 1)};
  double f[2][LEAF_FEATURE_COUNT] = {};
  for (int p = 0; p < 2; ++p) {
    double hp = 0, max = 0;
    for (int i = 0; i < 6; ++i) {
      const uint8_t *mon = s[p].side + i * MON;
      const uint16_t h = get16(mon + PKMN_GEN1_POKEMON_HP), m = get16(mon + PKMN_GEN1_POKEMON_STATS);
      hp += h;
      max += m;
      // A fainted Pokémon has already added its maximum to the denominator, so it lowers HP_SHARE
      // but enters no count.
      if (!h) continue;
      const uint8_t st = mon[STATUS];
      f[p][STANDING] += 1;
      f[p][ASLEEP_FROZEN] += (st & 7) || (st & FREEZE);
      f[p][PARALYSED] += (st & PARALYSIS) != 0;
      f[p][POISON_BURN] += (st & (0x08 | BURN)) != 0;
      f[p][HEALTHY] += 2 * h > m;
    }
    f[p][HP_SHARE] = max > 0 ? hp / max : 0;
    // Divides by six whatever the party's size, so a missing Pokémon weighs like a fainted one in
    // these counts.
    for (int k : {STANDING, ASLEEP_FROZEN, PARALYSED, POISON_BURN, HEALTHY}) f[p][k] /= 6;
    if (s[p].mon) {
      const uint16_t m = get16(s[p].mon + PKMN_GEN1_POKEMON_STATS);
      f[p][ACTIVE_HP] = m ? double(s[p].hp()) / m : 0;
    }
    f[p][DAMAGE] = best_damage(s[p], s[1 - p]);
    f[p][ATTACK_STAGES] = (s[p].stage(0) + s[p].stage(3)) / 12.0;
    f[p][DEFENCE_STAGES] = s[p].stage(1) / 6.0;
    f[p][SPEED_STAGES] = s[p].stage(2) / 6.0;
  }
  const double v0 = speed(s[0]), v1 = speed(s[1]);
  f[0][FASTER] = v0 > v1;
  f[1][FASTER] = v1 > v0;
  // Needs both players' speeds and damage, hence the second pass. The damage includes accuracy:
  // 105 damage at 90% against 100 HP is a share of 0.945, so no knockout is counted.
  for (int p = 0; p < 2; ++p) f[p][FIRST_KNOCKOUT] = f[p][FASTER] * (f[p][DAMAGE] >= 1);
  for (int k = 0; k < LEAF_FEATURE_COUNT; ++k) out[k] = static_cast<float>(f[0][k] - f[1][k]);
}

// With all differences at zero z is 0 and the value 0.5. Exchanging the two sides negates z, so
// the two views add up to 1, apart from rounding.
double fitted_value(const pkmn_gen1_battle &battle) {
  float f[LEAF_FEATURE_COUNT];
  leaf_features(battle, f);
  double z = 0;
  for (int k = 0; k < LEAF_FEATURE_COUNT; ++k) z += FITTED_WEIGHTS[k] * f[k];
  return 1 / (1 + std::exp(-z));
}

}  // namespace search
