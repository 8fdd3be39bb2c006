/* Replaying trusted records: the update without the legality check.
 *
 * pkmn_gen1_battle_update refuses any choice that pkmn_gen1_battle_choices
 * would not list, and to know it lists both players' choices on every
 * update (about an eighth of the update's time). A replay of a record this
 * engine wrote, or one already checked, can skip that:
 * pkmn_gen1_battle_update_unchecked does the same update for every listed
 * choice (the same battle bytes, durations and result) but only refuses,
 * with PKMN_RESULT_ERROR and the battle unchanged, a choice of the wrong
 * kind for the request or one naming a move slot above 4 or a position
 * outside 2..6. Any other choice the lists would not hold gives an
 * unspecified but deterministic update that stays inside the battle and
 * options bytes. Outside callers, and anything reading choices it did not
 * check, keep to pkmn_gen1_battle_update.
 *
 * The function is declared weak, so a program built with this header still
 * links an engine that offers only the interface of pkmn.h: there its
 * address is null, and pkmn_gen1_battle_update_trusted, the one to call,
 * falls back to the checked update. (Against a static libgen1engine.a the
 * definition comes with pkmn_gen1_battle_update, from the same object.)
 */
#ifndef PKMN_GEN1_REPLAY_H
#define PKMN_GEN1_REPLAY_H

#include "pkmn.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define PKMN_GEN1_WEAK
#else
#define PKMN_GEN1_WEAK __attribute__((weak))
#endif

PKMN_API pkmn_result pkmn_gen1_battle_update_unchecked(pkmn_gen1_battle *battle, pkmn_choice c1,
                                                       pkmn_choice c2,
                                                       pkmn_gen1_battle_options *options) PKMN_GEN1_WEAK;

/* The unchecked update where the engine has it, else the checked one. */
static inline pkmn_result pkmn_gen1_battle_update_trusted(pkmn_gen1_battle *battle, pkmn_choice c1,
                                                          pkmn_choice c2, pkmn_gen1_battle_options *options) {
  return pkmn_gen1_battle_update_unchecked ? pkmn_gen1_battle_update_unchecked(battle, c1, c2, options)
                                           : pkmn_gen1_battle_update(battle, c1, c2, options);
}

#ifdef __cplusplus
}
#endif

#endif /* PKMN_GEN1_REPLAY_H */
