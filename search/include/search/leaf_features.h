// The fitted leaf evaluation: a logistic model of player 1's final score on
// a few features read straight from the battle bytes. Each feature is player
// 1's quantity minus player 2's, and the model has no intercept, so swapping
// the sides turns a value v into 1 - v. The weights are fitted to the
// outcomes of recorded battles by search/gen/fit_leaf.py, which writes
// search/src/fitted_weights.h; tools/leaf_features.cpp gives it the features
// from this same code.
#pragma once

#include <cstdint>

#include "pkmn.h"

namespace search {

enum LeafFeature : uint8_t {
  HP_SHARE,        // the party's HP over its maximum HP
  STANDING,        // members with HP left, / 6
  ACTIVE_HP,       // the active's HP over its maximum
  ASLEEP_FROZEN,   // standing members asleep or frozen, / 6
  PARALYSED,       // standing members paralysed, / 6
  POISON_BURN,     // standing members poisoned or burned, / 6
  HEALTHY,         // members above half their HP, / 6
  DAMAGE,          // the active's best expected hit as a share of the foe active's HP, at most 1
  FASTER,          // 1 for the side whose active moves first (0 a tie)
  FIRST_KNOCKOUT,  // 1 for the side that moves first and is expected to knock the foe out
  ATTACK_STAGES,   // the active's Attack plus Special stages, / 12
  DEFENCE_STAGES,  // its Defense stage, / 6
  SPEED_STAGES,    // its Speed stage, / 6
  LEAF_FEATURE_COUNT
};

extern const char *const LEAF_FEATURE_NAMES[LEAF_FEATURE_COUNT];

// The features of the battle, player 1's minus player 2's. A table read and
// some arithmetic: no allocation, safe from any thread.
void leaf_features(const pkmn_gen1_battle &battle, float out[LEAF_FEATURE_COUNT]);

// The fitted model's player-1 score in (0, 1): the logistic of the fitted
// weights times the features.
double fitted_value(const pkmn_gen1_battle &battle);

}  // namespace search
