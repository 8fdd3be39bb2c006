// Written by search/gen/fit_leaf.py; do not edit. The weights of the fitted
// leaf evaluation (search/leaf_features.h): a logistic model of player 1's
// final score, fitted to every turn of the battles of fit_leaf.py's recipe
// (the tools of commit 77dae05): 157002 turns fitted, 38651 held out.
// Held-out log-loss:
//   all features: 0.4758 (unsigned fit: 0.4754)
//   HP evaluation as the probability: 0.5787
//   HP evaluation, logistic of one fitted weight: 0.5121
//   a constant 0.5: 0.6931
//   without hp_share: 0.4816
//   without standing: 0.4849
//   without active_hp: 0.4758
//   without asleep_frozen: 0.4787
//   without paralysed: 0.4758
//   without poison_burn: 0.4758
//   without healthy: 0.4753
//   without damage: 0.4820
//   without faster: 0.4773
//   without first_knockout: 0.4758
//   without attack_stages: 0.4764
//   without defence_stages: 0.4758
//   without speed_stages: 0.4758
#pragma once

#include "search/leaf_features.h"

namespace search {

constexpr double FITTED_WEIGHTS[LEAF_FEATURE_COUNT] = {
    2.727617,  // hp_share
    2.865912,  // standing
    0.154199,  // active_hp
    -1.000449,  // asleep_frozen
    0.0,  // paralysed
    0.0,  // poison_burn
    1.230655,  // healthy
    0.506482,  // damage
    0.158457,  // faster
    0.0,  // first_knockout
    0.117787,  // attack_stages
    0.0,  // defence_stages
    0.108973,  // speed_stages
};

}  // namespace search
