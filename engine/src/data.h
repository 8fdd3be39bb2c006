// Generation I constant tables (generated into data_tables.cpp by
// engine/gen/gen_tables.py from data/gen1/).
#pragma once
#include <cstdint>

namespace gen1::data {

struct Species {
  uint8_t base[5];  // hp atk def spe spc
  uint8_t types;    // type1 | type2 << 4
};

enum class Effect : uint8_t {
  None,
  MultiHit,
  DoubleHit,
  Twineedle,
  OHKO,
  Charge,
  Fly,
  Binding,
  Recoil,
  Struggle,
  Thrash,
  Fail,
  Sleep,
  Confuse,
  FixedDamage,
  LevelDamage,
  Psywave,
  SuperFang,
  Disable,
  Mist,
  HyperBeam,
  Counter,
  Drain,
  LeechSeed,
  Rage,
  Mimic,
  Heal,
  Haze,
  Reflect,
  LightScreen,
  FocusEnergy,
  Bide,
  Metronome,
  MirrorMove,
  Explode,
  Poison,
  Paralyze,
  Toxic,
  Transform,
  DreamEater,
  Splash,
  Rest,
  Conversion,
  Substitute,
  JumpKick,
  StatUp,
  StatDown,
  BurnChance,
  FreezeChance,
  ParalyzeChance,
  PoisonChance,
  FlinchChance,
  ConfuseChance,
  StatDownChance,
};

enum MoveFlag : uint8_t {
  HIGH_CRIT = 1,
  IGNORE_IMMUNITY = 2,
  PHYSICAL = 16,      // types 0-7 use attack/defense, 8-14 special
  KEEPS_DAMAGE = 32,  // a 0-damage use leaves the last damage (and feeds Bide)
};

struct Move {
  uint8_t type;
  uint8_t power;     // 1 for fixed-damage moves, 0 for status moves
  uint8_t accuracy;  // percent; 0 means the move never misses
  uint8_t pp;
  int8_t priority;
  Effect effect;
  uint8_t chance;  // secondary chance out of 256
  uint8_t stat;    // 0 atk, 1 def, 2 spe, 3 spc, 4 accuracy, 5 evasion
  int8_t stages;
  uint8_t param;  // fixed damage, or recoil divisor
  uint8_t flags;  // MoveFlag bits
};

extern const Species SPECIES[152];        // index 0 empty
extern const Move MOVES[166];             // index 0 empty, 165 Struggle
extern const uint8_t TYPE_CHART[15][15];  // [attacker][defender], multiplier x10

inline constexpr uint8_t STRUGGLE = 165, METRONOME = 118, MIRROR_MOVE = 119, COUNTER = 68, BIDE = 117;

}  // namespace gen1::data
