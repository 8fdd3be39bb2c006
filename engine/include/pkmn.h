/* Generation I singles battle engine: C interface.
 *
 * All state of a battle lives in its 384 bytes, plus the chance durations
 * inside the 128-byte options object. Nothing is kept in globals, so a
 * battle can be copied, replayed and driven from any thread.
 */
#ifndef PKMN_H
#define PKMN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define PKMN_API __declspec(dllexport)
#else
#define PKMN_API __attribute__((visibility("default")))
#endif

/* Engine state inside the battle bytes (fields the layout leaves to us).
 *
 *   last_damage (u16 at 370): damage of the last move that dealt damage;
 *     Counter doubles it and a binding move repeats it. A move that deals no
 *     damage clears it, except the moves Counter names as leaving it alone.
 *   last_moves (372): one 16-bit record per player; byte 0 is the move last
 *     used by that player's active Pokemon since it came in (Mirror Move's
 *     source, 0 after switching in or a turn lost to sleep; a charging turn
 *     leaves it as it was); byte 1 unused.
 *   side last_selected_move (182): the move picked from a slot (165 for
 *     Struggle), or the move Metronome called; binding's legal-choice lock
 *     follows it.
 *   side last_used_move (183): the move last executed (after Metronome or
 *     Mirror Move picked it); thrashing, charging, Rage and binding continue it,
 *     and Counter checks it.
 *   turn (368): 0 before the start; 1 once the leads are out; +1 for every
 *     request of two moves. A battle reaching turn 1000 ends in a draw.
 *   rng (376): the 64-bit LCG seed.
 *
 * Active volatiles, engine bits:
 *   bit 2        flinch (cleared at the end of every turn)
 *   bit 3        unused, 0
 *   bits 18-20   confusion turns left (set to 2-5)
 *   bits 21-23   attacks left of Bide, thrashing or binding
 *   bits 24-39   state: damage stored by Bide; while thrashing or in Rage,
 *                the accuracy (1-255 of 256) computed on the last turn
 *   bits 48-51   Disable turns left (set to 1-8, counted down before moving)
 *   bits 52-54   transform source: 1-based party index of the party member
 *                whose stats were copied (through a transformed target, the
 *                one it copied)
 *   bit 55       that member is on the Pokemon's own side
 *
 * Random draws, in order (n: a number in 0..n-1; p/q: a chance):
 *   turn start: speed tie 1/2, only between two moves of equal priority (or
 *     two switches) and equal Speed;
 *   before a move: confusion self-hit 1/2 (while still confused), full
 *     paralysis 63/256;
 *   a move: Metronome's pick (163); accuracy (256; Whirlwind and Roar too);
 *     hits of a 2-5 move (8); critical hit (256, no draw when the chance is
 *     0); damage roll 217 + (39), only for damage above 1; binding length
 *     (8); secondary effect (256). Effects that start draw their length
 *     after: sleep 1 + (7), confusion 2 + (4), Bide 2 + (2), Disable slot
 *     (moves with PP) then length 1 + (8), Mimic's slot (moves), Psywave
 *     (level * 3 / 2), failing on 0. A sleep move on a Pokemon that must
 *     recharge draws only the sleep's length. Thrashing draws its 2 + (2) more turns first,
 *     before its accuracy, and its last turn draws the confusion it causes.
 *
 * Rules of the moves that span turns or call others (the data's move
 * descriptions, with these choices where they leave a case open):
 *   Bide: 2-3 turns after the one it is used on (drawn 2 + (2)), storing the
 *     HP the user loses to the opponent's moves, plus the last damage again
 *     whenever the opponent switches or uses a move that keeps it; then
 *     twice the total, typeless, reaching Dig and Fly. A miss against the
 *     user stores nothing. Nothing stored: it fails and the last damage is
 *     0. A turn the user cannot move, or its switch, ends it, stored damage
 *     and all.
 *   Rage: its first hit locks the user into Rage for its stay; every hit it
 *     takes (each hit of a multi-hit move) and every Disable aimed at it,
 *     working or not, raises its Attack a stage; from the second turn on
 *     the accuracy computed each turn (stages applied to the last turn's)
 *     is kept in state.
 *   Disable: counted down before each move (1-8, so 0-7 turns of effect);
 *     it checks the move chosen, or the move a lock continues (thrashing,
 *     charging, Rage, Bide, binding, Hyper Beam used again): a Pokemon
 *     locked into the disabled move is stopped ("disabled") each turn while
 *     Disable lasts, its lock kept and its count unspent, and goes on when
 *     Disable ends. It holds a move: Transform and Mimic move it with that
 *     move or end it.
 *   Binding: aimed at a Pokemon that must recharge, the move ends the
 *     recharge, hit or miss: a hit binds it (free after the hold); after a
 *     miss it uses Hyper Beam again on its recharge turn, spending a PP. The
 *     target may still switch, which ends the hold, and the user then uses
 *     the move afresh on the newcomer, fresh damage and a PP spent (0 PP
 *     become 63); the user's own switch holds the target through that turn.
 *     A target replaced after fainting is not held, and the user chooses
 *     freely.
 *   Charging moves: the PP are spent on the attacking turn, from the slot
 *     holding the move; the charging turn is no move for Mirror Move and,
 *     like the moves that keep it, leaves the last damage (an opposing Bide
 *     stores it again). A charge stopped before it attacks spends no PP.
 *   Counter: twice the last damage dealt in the battle (Counter's own
 *     included), if the opposing side's last move, which outlives a switch,
 *     was a damaging Normal or Fighting move other than Counter, and the
 *     opponent has moved this turn (or switched); against a multi-hit move
 *     that is the last hit. Bide has no power: Counter fails
 *     against its release.
 *   Metronome and Mirror Move: the called move runs as if chosen, charging
 *     or binding included; the next turns of a charge are locked to [5].
 *     Metronome's called move becomes the last selected, so a hold it starts
 *     leaves the ordinary choices; one Mirror Move starts is locked to its
 *     slot. Neither spends PP on the next turns.
 *   Draining, recoil and Struggle: a hit that breaks a substitute drains
 *     nothing and costs no recoil; while it stands, the damage it takes
 *     counts.
 *   Leech Seed: after poison or burn, at its full share even when they
 *     have just knocked the seeded Pokemon out.
 *   Transform: of a transformed target, the stats it copied (recomputed
 *     stats start from them). A transformed Pokemon's critical-hit chance
 *     is its own species'.
 *   Haze: a foe it cures of sleep or freeze before the foe moved loses that
 *     action (a paralysed one moves).
 *   Sleep moves on a Pokemon that must recharge: no accuracy or status
 *     check; the sleep replaces any status (a paralysis Speed drop stays)
 *     and ends the recharge.
 *
 * Weak rules (one simulator's play, sources disagreeing): Metronome's
 * called binding move leaving the ordinary choices; the charging turn
 * keeping the last damage for Bide; no recoil (recoil moves, Struggle) on
 * breaking a substitute; Leech Seed healing after its target fainted to
 * poison or burn; Psywave's 0 .. 1.5 x level - 1 with 0 failing.
 *
 * Party status: bad poison (0x88) becomes plain poison (0x08) when its
 * Pokemon leaves or Haze is used; a fainted Pokemon's status is cleared.
 * Rest's sleep (0x82) is not counted in the chance durations.
 *
 * Options object (128 bytes): bytes 0-7 are the chance durations (player 1's
 * word, then player 2's); bytes 8-127 are unused and cleared by
 * pkmn_gen1_battle_options_set. The engine never reads the durations to
 * decide anything: it only keeps them up to date.
 */

typedef uint8_t pkmn_choice;      /* bits 0-1 kind, bits 2-7 data */
typedef uint8_t pkmn_result;      /* bits 0-3 type, 4-5 p1 request, 6-7 p2 request */
typedef uint8_t pkmn_player;      /* 0 player 1, 1 player 2 */
typedef uint8_t pkmn_choice_kind; /* 0 pass, 1 move, 2 switch */
typedef uint8_t pkmn_result_kind; /* 0 none, 1 win, 2 lose, 3 tie, 0x0C error */

enum {
  PKMN_CHOICE_PASS = 0,
  PKMN_CHOICE_MOVE = 1,
  PKMN_CHOICE_SWITCH = 2,
};

enum {
  PKMN_RESULT_NONE = 0,
  PKMN_RESULT_WIN = 1,
  PKMN_RESULT_LOSE = 2,
  PKMN_RESULT_TIE = 3,
  PKMN_RESULT_ERROR = 0x0C,
};

#define PKMN_GEN1_BATTLE_SIZE 384
#define PKMN_GEN1_BATTLE_OPTIONS_SIZE 128

typedef struct pkmn_gen1_battle {
  uint8_t bytes[PKMN_GEN1_BATTLE_SIZE];
} pkmn_gen1_battle;

typedef struct pkmn_gen1_battle_options {
  uint8_t bytes[PKMN_GEN1_BATTLE_OPTIONS_SIZE];
} pkmn_gen1_battle_options;

/* One u32 duration word per player. */
typedef struct pkmn_gen1_chance_durations {
  uint8_t bytes[8];
} pkmn_gen1_chance_durations;

/* Only null is ever passed for these; they exist for interface parity. */
typedef struct pkmn_gen1_log_options pkmn_gen1_log_options;
typedef struct pkmn_gen1_chance_options pkmn_gen1_chance_options;
typedef struct pkmn_gen1_calc_options pkmn_gen1_calc_options;

/* The most legal choices a player can have: five switches and four moves. */
PKMN_API extern const size_t PKMN_GEN1_MAX_CHOICES;

PKMN_API pkmn_result_kind pkmn_result_type(pkmn_result result);
PKMN_API pkmn_choice_kind pkmn_result_p1(pkmn_result result);
PKMN_API pkmn_choice_kind pkmn_result_p2(pkmn_result result);

PKMN_API void pkmn_gen1_battle_options_set(pkmn_gen1_battle_options *options,
                                           const pkmn_gen1_log_options *log,
                                           const pkmn_gen1_chance_options *chance,
                                           const pkmn_gen1_calc_options *calc);

PKMN_API pkmn_gen1_chance_durations *pkmn_gen1_battle_options_chance_durations(
    pkmn_gen1_battle_options *options);

/* Advances the battle by one update. An illegal choice leaves the battle
 * unchanged and returns PKMN_RESULT_ERROR. */
PKMN_API pkmn_result pkmn_gen1_battle_update(pkmn_gen1_battle *battle, pkmn_choice c1, pkmn_choice c2,
                                             pkmn_gen1_battle_options *options);

/* Writes the player's legal choices for the given request into out (at most
 * len bytes) and returns their count, at least 1 when len > 0. */
PKMN_API uint8_t pkmn_gen1_battle_choices(const pkmn_gen1_battle *battle, pkmn_player player,
                                          pkmn_choice_kind request, pkmn_choice out[], size_t len);

#ifdef __cplusplus
}
#endif

#endif /* PKMN_H */
