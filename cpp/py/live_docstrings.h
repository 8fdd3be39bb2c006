/*
 * Holds the help text as string constants, grouped in one namespace per Python class so that names
 * such as init, choices and result can repeat. Being inline constexpr, the constants share one
 * definition across the sources that include this header. Neighbouring literals join with nothing
 * between them, so a help line ends only where the text itself carries a newline escape.
 */
#pragma once

// What help() shows for the live battle classes: the type stub's docstrings
// (tests/test_stubs.py compares the two).

namespace Py::Doc {

namespace LiveBattle {
inline constexpr const char *about =
    "A battle played turn by turn, observed through the frame encoders and\n"
    "recorded as a battle record. It starts where a record starts: the leads\n"
    "are out and the chance durations are zero.";
inline constexpr const char *init =
    "Two OU teams, each a sequence of 1 to 6 (species, moves) pairs of\n"
    "distinct legal species with 1 to 4 distinct moves from their pools;\n"
    "level 100 with every DV 15, full stat experience and 3 PP Ups. A team\n"
    "that breaks the format raises ValueError (TypeError when it is not\n"
    "made of pairs of integers) naming the team, member and fault.";
inline constexpr const char *random = "Random OU teams and the engine's seed, all drawn from `seed`.";
inline constexpr const char *state = "The engine's 384 battle bytes.";
inline constexpr const char *durations = "The engine's 8 bytes of chance durations.";
// The outcome is in the low 4 bits alone, so mask before comparing: a byte of 0x52 gives 0x52 &
// 0x0F = 2, a win for player 2, although the byte itself is not 2.
inline constexpr const char *result =
    "The engine's result byte (low 4 bits: 0 running, 1 player 1 won,\n"
    "2 player 2 won, 3 draw).";
inline constexpr const char *finished = "Whether the battle has ended.";
inline constexpr const char *turn = "Updates applied since the leads came out.";
// The order matters to callers: the index from BuiltinPlayer's choose and the entries of update's
// policies both refer to places in this list.
inline constexpr const char *choices = "Legal choice bytes of player 0 or 1, in the engine's order.";
// Takes the choice bytes themselves, not their places in the list as BattleStepper's step does.
// With four legal choices and no policy given, uniform means 0.25 for each.
inline constexpr const char *update =
    "Plays one update of two legal choice bytes and returns the result\n"
    "byte. `policy1` and `policy2` (sequences of numbers in [0, 1], one per\n"
    "legal choice) and `value` (player 1's, in [0, 1]) go into the record;\n"
    "uniform and 0.5 when not given. An illegal choice or bad statistics\n"
    "raise ValueError, a finished battle RuntimeError; neither changes\n"
    "anything.";
// One battle only, so these shapes lack the leading size axis of BattleStepper's arrays.
inline constexpr const char *encode =
    "The state as one row of EncodedBattleFrames, in new arrays:\n"
    "pokemon [2, 6, 198], active [2, 1, 229], hp [2, 6, 1] and\n"
    "choice_indices [2, 9].";
inline constexpr const char *record =
    "The battle so far as one battle record, readable by\n"
    "read_battle_data and EncodedBattleFrames.from_bytes.";
}  // namespace LiveBattle

namespace BuiltinPlayer {
inline constexpr const char *about = "A built-in player, picking legal choices.";
inline constexpr const char *init =
    "The player of that name (see names()), drawing from `seed`. The name\n"
    "may carry options, \"search:iterations=4000,selector=rm\", and keyword\n"
    "options follow it: BuiltinPlayer(\"search\", iterations=4000). An unknown\n"
    "name or option, or a value out of range, raises ValueError naming what\n"
    "is known.";
inline constexpr const char *name = "The player's name.";
// A place in the list, not a choice byte: a pick of 2 means the third entry of choices(player),
// and that entry is what update takes.
inline constexpr const char *choose = "The index of its pick in the legal choices of player 0 or 1.";
inline constexpr const char *names = "The names of the built-in players.";
// A static method, so `name` here is its argument and not the attribute of a player already built.
inline constexpr const char *options = "Every option of the player `name` with its default, as text.";
}  // namespace BuiltinPlayer

namespace BattleStepper {
// Because the arrays are overwritten in place, a caller that wants to keep an observation past the
// next call has to copy it first.
inline constexpr const char *about =
    "Many battles between random OU teams stepped at once by worker\n"
    "threads, observed into one batch of arrays that every call overwrites in\n"
    "place. A battle that ends is replaced by a new one in the same step: its\n"
    "done, reward and result describe the battle that ended, its other rows\n"
    "the new battle's start.";
// The order of the picks is part of the contract: both players draw from the same stream, so
// swapping them would change the battles that a seed produces.
inline constexpr const char *init =
    "`size` battles on `threads` threads (0: the cores this process may\n"
    "use); with an `opponent`, player 2 of every battle is that built-in\n"
    "player, and with a `player` (a spec such as \"network:network=PATH\"),\n"
    "player 1 is, its picks drawn from each battle's own stream before the\n"
    "opponent's.";
inline constexpr const char *reset =
    "Starts every battle anew from `seed`: the same seed gives the same\n"
    "battles for any thread count.";
// The row's seed changes when its battle ends and is replaced, so read it before the step to be
// able to replay the battle that ended.
inline constexpr const char *battle_seed =
    "The seed of the battle now in row `index`: LiveBattle.random(seed)\n"
    "is that battle.";
// With 3 legal choices the indices 0 to 2 are accepted and 3 is refused. The literal ending in
// "ValueError " has no newline, so it runs on into the next one as a single line and needs its
// trailing space.
inline constexpr const char *step =
    "One update of every battle from integer indices into the legal\n"
    "choices: shape (size, 2), or (size,) for the one player without a\n"
    "built-in player, or no actions when both have one. An index outside a legal list raises ValueError "
    "before any\n"
    "battle is stepped. Ctrl-C stops it between battles with\n"
    "KeyboardInterrupt, leaving them partly stepped: call reset() next.";
inline constexpr const char *size = "Number of battles.";
inline constexpr const char *threads = "Threads that step.";
inline constexpr const char *opponent = "Player 2's built-in player, or None.";
inline constexpr const char *pokemon = "[size, 2, 6, 198]: Pokemon vectors.";
inline constexpr const char *active = "[size, 2, 1, 229]: Active vectors.";
inline constexpr const char *hp = "[size, 2, 6, 1]: HP fractions.";
inline constexpr const char *choice_indices =
    "[size, 2, 9]: policy index of each legal choice, 315 past them.";
// Take the length from counts or mask rather than from the first 0, since the engine's byte for a
// pass is 0 too.
inline constexpr const char *choices = "[size, 2, 9]: legal choice bytes, 0 past them.";
inline constexpr const char *mask = "[size, 2, 9]: which places hold a legal choice.";
inline constexpr const char *counts = "[size, 2]: number of legal choices.";
// A draw gives 0 to both sides, the same as a battle still running; done tells the two apart.
inline constexpr const char *reward = "[size, 2]: +1 win, -1 loss, 0 otherwise, on the step a battle ends.";
inline constexpr const char *done = "[size]: whether the battle ended this step.";
inline constexpr const char *result = "[size]: result byte of a battle that ended this step, else 0.";
// Belongs to the new battle once one has ended, so it does not give the length of the battle that
// done reports.
inline constexpr const char *turn = "[size]: updates of the battle in the row.";
inline constexpr const char *player = "Player 1's built-in player, or None.";
}  // namespace BattleStepper

}  // namespace Py::Doc
