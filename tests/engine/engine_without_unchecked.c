/* A stand-in engine offering pkmn_gen1_battle_update and nothing newer. */
#include "pkmn.h"

int checked_updates = 0;

pkmn_result pkmn_gen1_battle_update(pkmn_gen1_battle *battle, pkmn_choice c1, pkmn_choice c2,
                                    pkmn_gen1_battle_options *options) {
  (void)battle, (void)c1, (void)c2, (void)options;
  ++checked_updates;
  return 0x50;
}
