/* Built against engine_without_unchecked.c, a stand-in for an engine with
 * only the interface of pkmn.h: the weak unchecked update is null there and
 * the trusted update falls back to the checked one; the weak traced update
 * is null too, which is how a caller knows to go without a trace. Plain C,
 * as outside callers of the headers may be. */
#include <stdio.h>

#include "pkmn_gen1_replay.h"
#include "pkmn_gen1_trace.h"

extern int checked_updates;

int main(void) {
  pkmn_gen1_battle battle = {{0}};
  pkmn_result r = pkmn_gen1_battle_update_trusted(&battle, 0, 0, NULL);
  int ok = pkmn_gen1_battle_update_unchecked == NULL && pkmn_gen1_battle_update_traced == NULL &&
           checked_updates == 1 && r == 0x50;
  printf("replay fallback: %s\n", ok ? "ok" : "FAILED");
  return ok ? 0 : 1;
}
