/* What happened inside one update, in order: the update of pkmn.h that also
 * writes an event trace into the caller's buffer.
 *
 * The battle bytes before and after an update say what changed, but not
 * whether a move missed or landed a critical hit, nor who acted first.
 * pkmn_gen1_battle_update_traced is pkmn_gen1_battle_update (the same
 * check, the same battle bytes, durations and result, the same random
 * draws) and also writes one event per thing that happened, in the order the
 * engine did it. It allocates nothing and writes only into events[0 ..
 * capacity - 1]; *count receives the number of events the update produced,
 * which may exceed capacity (the events beyond it are dropped). A buffer of
 * PKMN_GEN1_TRACE_MAX_EVENTS drops none, but in a chain of Metronome calling
 * Mirror Move that copies Metronome again (each link 1 in 163, and only after
 * the opponent's Metronome called a charging move). An illegal choice gives
 * PKMN_RESULT_ERROR, the battle unchanged and *count = 0.
 *
 * The trace is a separate entry point rather than a switch in the options
 * object, so pkmn_gen1_battle_update reads nothing more and costs nothing
 * more, and a caller's options bytes keep meaning only the durations.
 *
 * Each event: kind, the player (0 or 1) it is about, the move (0 for none)
 * and a value, by kind:
 *
 *   SWITCH     player's party member `value` (1-6, the party record) came in
 *              (the leads, a switch, a replacement after a faint)
 *   MOVE       player's Pokemon used `move` (also each turn of Bide, of a
 *              lock such as Thrash or Rage, and of a binding hold); a move
 *              called by Metronome or Mirror Move follows its caller's
 *              event. value 1: the first turn of a charging move (Dig, Fly,
 *              Solar Beam...), which only charges
 *   CANT_MOVE  player's Pokemon lost its action; value is why (the
 *              PKMN_GEN1_CANT_* below); move: the disabled move for
 *              PKMN_GEN1_CANT_DISABLED
 *   MISS       player's `move` missed (accuracy, or a target out of reach
 *              underground or in the air)
 *   CRIT       player's `move` landed a critical hit
 *   HITS       player's multi-hit `move` struck `value` times
 *   FAIL       player's `move` failed or did nothing; value 1 when the
 *              target's type is immune to it
 *   CONFUSION  player's confused Pokemon hurt itself: `value` damage (before
 *              a substitute or its HP took it); the action is lost
 *
 * Events for one player's action follow each other, so the order of MOVE,
 * SWITCH and CANT_MOVE events across the players is the order they acted.
 * What the bytes show (HP, statuses, stages, effects, poison and burn damage)
 * is left to them.
 */
#ifndef PKMN_GEN1_TRACE_H
#define PKMN_GEN1_TRACE_H

#include "pkmn.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define PKMN_GEN1_TRACE_WEAK
#else
#define PKMN_GEN1_TRACE_WEAK __attribute__((weak))
#endif

enum {
  PKMN_GEN1_EVENT_SWITCH = 1,
  PKMN_GEN1_EVENT_MOVE = 2,
  PKMN_GEN1_EVENT_CANT_MOVE = 3,
  PKMN_GEN1_EVENT_MISS = 4,
  PKMN_GEN1_EVENT_CRIT = 5,
  PKMN_GEN1_EVENT_HITS = 6,
  PKMN_GEN1_EVENT_FAIL = 7,
  PKMN_GEN1_EVENT_CONFUSION = 8,
};

/* Why a CANT_MOVE event's Pokemon lost its action. */
enum {
  PKMN_GEN1_CANT_SLEEP = 1,     /* asleep (also the turn it wakes up) */
  PKMN_GEN1_CANT_FROZEN = 2,    /* frozen */
  PKMN_GEN1_CANT_BOUND = 3,     /* held by the opponent's binding move */
  PKMN_GEN1_CANT_FLINCH = 4,    /* flinched */
  PKMN_GEN1_CANT_DISABLED = 5,  /* its move is disabled */
  PKMN_GEN1_CANT_PARALYSIS = 6, /* fully paralysed */
  PKMN_GEN1_CANT_RECHARGE = 7,  /* recharging after Hyper Beam */
  PKMN_GEN1_CANT_HAZE = 8,      /* Haze cured its sleep or freeze before it moved */
};

/* Room for every event of an update: one action gives at most five
 * (Metronome, Mirror Move, the move called, a critical hit and its hits),
 * and each further link of the chain above two more. */
#define PKMN_GEN1_TRACE_MAX_EVENTS 16

typedef struct pkmn_gen1_event {
  uint8_t kind;
  uint8_t player;
  uint8_t move;
  uint8_t reserved; /* 0 */
  uint16_t value;
} pkmn_gen1_event;

/* Declared weak like pkmn_gen1_battle_update_unchecked (pkmn_gen1_replay.h):
 * against an engine that offers only pkmn.h its address is null, and a
 * caller falls back to pkmn_gen1_battle_update without a trace. */
PKMN_API pkmn_result pkmn_gen1_battle_update_traced(pkmn_gen1_battle *battle, pkmn_choice c1, pkmn_choice c2,
                                                    pkmn_gen1_battle_options *options,
                                                    pkmn_gen1_event *events, size_t capacity,
                                                    size_t *count) PKMN_GEN1_TRACE_WEAK;

#ifdef __cplusplus
}
#endif

#endif /* PKMN_GEN1_TRACE_H */
