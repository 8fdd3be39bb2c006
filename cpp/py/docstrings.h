/*
 * Holds the help text as string constants, grouped in one namespace per Python class with the
 * module's functions at the end, so a registration can pass a constant straight to pybind11.
 * Nothing here runs; bare_new, for example, is handed over by refuse_bare_new in constructed.h.
 * Being inline, each constant stays one definition however many files include the header. The
 * shapes, byte counts and error types are written out by hand, so they must change together with
 * the code they describe.
 */
#pragma once

// What help() shows for every registered class, method, property and
// function: one paragraph each, the same text as the type stub's docstring
// (tests/test_stubs.py compares the two). The module itself has none.

namespace Py::Doc {

// The guard each class's __new__ is replaced with (no part of the stub).
inline constexpr const char *bare_new =
    "Refused for the class itself, whose instances __new__ alone would leave\n"
    "unconstructed: call the class instead. A Python subclass constructs\n"
    "through it as usual.";

// The arrays' docstrings come from encode/frame_schema.h.

namespace BattleFrames {
// The class itself.
inline constexpr const char *about =
    "Raw frames of replayed battle records, one row per turn: the engine's\n"
    "battle bytes, chance durations and result byte before the turn and both\n"
    "players' legal choices, beside the turn's training targets (search\n"
    "iterations, empirical and Nash policies and values, final score, the\n"
    "places played, the mask of legal places). 593 bytes a row.";
// arg0 is the name pybind11 prints for an argument registered without one, so the text has to
// follow the signature shown above it.
inline constexpr const char *init = "A zeroed buffer of `arg0` frames, allocated once and refilled in place.";
// A record shorter than the buffer is fine: with 40 updates and 100 frames, rows 0 to 39 are
// replayed and rows 40 to 99 stay zero.
inline constexpr const char *from_bytes =
    "Replays the record `arg0` (bytes as `read_battle_data` gives them) into\n"
    "a new buffer of `arg1` frames, one per turn. Raises RuntimeError naming\n"
    "the fault for a malformed record or one with more turns than `arg1`.";
inline constexpr const char *size = "Capacity in frames.";
}  // namespace BattleFrames

namespace EncodedBattleFrames {
// The class itself.
inline constexpr const char *about =
    "Network-ready frames, one row per turn: both sides' encoded Pokemon and\n"
    "active vectors, HP fractions and the policy index of each legal choice,\n"
    "beside the turn's training targets. 11,734 bytes a row; `sample` fills\n"
    "it from indexed files.";
inline constexpr const char *init = "A zeroed buffer of `arg0` frames, allocated once and refilled in place.";
// The policy indices become 0 as well, not the filler index, so a cleared row differs from an
// encoded row that has no choices.
inline constexpr const char *clear = "Zeroes every array.";
// The result equals clearing and then replaying, but only the rows past the last update are zeroed
// separately; the replayed ones are overwritten whole.
inline constexpr const char *from_bytes =
    "Replays and encodes the record `arg0` (bytes as `read_battle_data` gives\n"
    "them) into a new buffer of `arg1` frames, one per turn. Raises\n"
    "RuntimeError naming the fault for a malformed record or one with more\n"
    "turns than `arg1`.";
inline constexpr const char *size = "Capacity in frames.";
}  // namespace EncodedBattleFrames

namespace OutputBuffer {
// The class itself.
inline constexpr const char *about =
    "Preallocated network outputs for a batch of `size` samples: each\n"
    "Pokemon's, each active Pokemon's and each side's output, the value, and\n"
    "policy logits over the whole policy index space and over each player's\n"
    "legal choices.";
inline constexpr const char *init =
    "Outputs for `size` samples with the given output widths, reset as\n"
    "`clear` leaves them.";
inline constexpr const char *size = "Number of samples.";
inline constexpr const char *pokemon_out_dim = "Width of one Pokemon output.";
inline constexpr const char *active_out_dim = "Width of one active-Pokemon output.";
inline constexpr const char *pokemon = "[size, 2, 5, pokemon_out_dim]: output of each benched Pokemon.";
inline constexpr const char *active_pokemon = "[size, 2, 1, active_out_dim]: output of each active Pokemon.";
// The width follows from the two constructor widths: with active_out_dim 64 and pokemon_out_dim 32
// it is 64 + 5 * 32 + 6 = 230.
inline constexpr const char *sides =
    "[size, 2, 1, active_out_dim + 5 * pokemon_out_dim + 6]: output of each\n"
    "side.";
inline constexpr const char *value = "[size, 1]: value of each sample.";
// The columns run from 0 to 315, so the empty choice is index 315.
inline constexpr const char *logit =
    "[size, 2, 316]: logits over the policy index space; the last column is\n"
    "the empty choice.";
inline constexpr const char *policy_logit = "[size, 2, 9]: logits of each legal choice.";
inline constexpr const char *policy = "[size, 2, 9]: policy over the legal choices.";
// With -inf in the empty choice's column, a softmax gives weight 0 to any place that reads its
// logit from there, whatever the other logits are.
inline constexpr const char *clear = "Resets every array for reuse; the last column of `logit` becomes -inf.";
}  // namespace OutputBuffer

namespace SampleIndexer {
// The class itself.
inline constexpr const char *about =
    "Where each record of each battle data file begins, for `sample`: one\n"
    "(offset, frame count) list per file, read once on first use.";
inline constexpr const char *init = "An empty index.";
// Record numbers are places in this list, so deleting entry 0 moves every later record down by
// one, for encode_turns too.
inline constexpr const char *get =
    "The (offset, frame count) list of the file at path `arg0`, read on first\n"
    "use. The list is the index entry itself: edits to it are seen by\n"
    "`sample`.";
inline constexpr const char *prune = "Drops every file whose path is not in `arg0`.";
inline constexpr const char *size = "Number of indexed files.";
// The 393 bytes match 384 of battle, 8 of chance durations and 1 result byte. With every at 10, a
// record of 100 frames takes about ten states, near 3,930 bytes; a smaller every shortens the
// replay and uses up max_bytes sooner.
inline constexpr const char *keep_states =
    "From now on the samplers keep an engine state every `every` turns of the\n"
    "records they draw (393 bytes each), so that later draws replay from the\n"
    "nearest kept turn instead of from the start; at most `max_bytes` are\n"
    "reserved in all, records past that are replayed from the start. Rows are\n"
    "the same either way. `every` 0 keeps none. Drops the states kept so far.";
inline constexpr const char *state_bytes = "Bytes reserved for kept engine states.";
// Pruning keeps the order but not the numbers: drop the first of three paths and file 2 becomes
// file 1. Origins written before a prune must be resolved against the list as it was then.
inline constexpr const char *paths =
    "The indexed paths in the order first indexed (prune keeps it): the file\n"
    "number of a sampled row's `origin` is its place in this list.";
}  // namespace SampleIndexer

namespace BuildTrajectories {
// The class itself.
inline constexpr const char *about =
    "Tensorised team-building trajectories, one per row: each step's chosen\n"
    "action, candidate actions and policy weight, and the trajectory's value,\n"
    "score and scored steps. 84,468 bytes a row, nearly all of it the int64\n"
    "`mask`.";
inline constexpr const char *init =
    "A zeroed buffer of `arg0` trajectories, allocated once and refilled in\n"
    "place.";
inline constexpr const char *size = "Capacity in trajectories.";
// Test for -1 before indexing with it, since NumPy reads -1 as the last entry instead of raising.
inline constexpr const char *action =
    "[size, 31, 1]: index into `species_move_list` of each step's chosen\n"
    "action; -1 where the step is not scored.";
// As int64 this takes 31 * 339 * 8 = 84,072 of the row's 84,468 bytes, which leaves 396 for all
// the other arrays.
inline constexpr const char *mask =
    "[size, 31, 339]: each step's candidate actions, the chosen one first,\n"
    "then -1.";
inline constexpr const char *policy =
    "[size, 31, 1]: policy weight of each step's chosen action; 0 where the\n"
    "step is not scored.";
inline constexpr const char *value = "[size, 1]: value of the trajectory.";
inline constexpr const char *score = "[size, 1]: score of the trajectory.";
// Together with end this is a half-open range: start 5 and end 9 mean steps 5, 6, 7 and 8 are
// scored, end - start = 4 of them.
inline constexpr const char *start = "[size, 1]: first scored step.";
inline constexpr const char *end = "[size, 1]: one past the last scored step.";
// Zero is itself an index into species_move_list, so a cleared row does not look like one whose
// steps are unscored, which hold -1.
inline constexpr const char *clear = "Zeroes every array.";
}  // namespace BuildTrajectories

inline constexpr const char *read_battle_data =
    "The (record bytes, frame count) pairs of the battle data file at `path`,\n"
    "in file order. Raises RuntimeError naming the fault for a path that is\n"
    "not a readable regular file or a record whose sizes disagree with the\n"
    "file.";
// The fault arrives as ValueError here but as RuntimeError from from_bytes, so a caller that uses
// both must catch both.
inline constexpr const char *check_battle_record =
    "Checks that the bytes `record` are one whole battle record: its size\n"
    "is their length and its updates fill it exactly, each with at most nine\n"
    "choices a player, as many as its header counts. Raises ValueError naming\n"
    "the fault, as the readers and the samplers would refuse it.";
// A worker's failure does not reach Python as an exception, so the caller has to compare the
// return value with the number of rows expected.
inline constexpr const char *read_build_trajectories =
    "Fills every row of `arg0` with a trajectory drawn at random from the\n"
    "files `arg1`, using `arg2` threads. Returns the number of rows filled,\n"
    "or 0 if a worker failed (its message is on standard error).";
// As an example of the weighting, a frame of a 20-turn battle is drawn five times as often as one
// of a 100-turn battle, when no turn is filtered out.
inline constexpr const char *sample =
    "Fills every row of `encoded_frames` with a random turn of a random\n"
    "record of `indexer`'s files, using `threads` workers. Records longer\n"
    "than `max_battle_length` frames and turns below `min_iterations` search\n"
    "iterations are not drawn. Returns the number of rows filled, or 0 if a\n"
    "worker failed (its message is on standard error). A record is drawn\n"
    "uniformly, then a turn of it, so a frame of a battle of T turns has\n"
    "weight 1/T: short battles are weighted up (`encode_turns` fills chosen\n"
    "frames instead, for frame-uniform draws). Each row's `origin` is the\n"
    "(file, record, turn) it came from: file a place in `indexer.paths()`.";
// Because row r depends on no other row, workers can take rows in any order. A changed index or
// filter can change the batch even under the same seed.
inline constexpr const char *sample_seeded =
    "As `sample`, with the interpreter lock released while `threads`\n"
    "workers fill every row, and reproducible: row r is drawn from a\n"
    "generator seeded from (`seed`, r) alone, so the same seed, index and\n"
    "filters give the same batch byte for byte whatever the thread count.\n"
    "The arrays of `encoded_frames` are held for the call (NumPy cannot\n"
    "resize them meanwhile). Returns the rows filled; raises ValueError (no\n"
    "threads, no records, an array that cannot be written), OSError naming\n"
    "the file that cannot be opened, RuntimeError for a bad record (with\n"
    "`filename`, `offset` and `reason` attributes) or when no record passes\n"
    "the filters. The workers run `worker_niceness` above the caller's\n"
    "niceness (Linux applies it per thread), so that work filled ahead gives\n"
    "way to the caller.";
// With paths [a, b], file [1, 0], record [3, 0] and turn [7, 2], row 0 is turn 7 of record 3 of b
// and row 1 is turn 2 of record 0 of a. The file number in origin is a place in the paths argument
// here, not in indexer.paths() as it is for the samplers.
inline constexpr const char *encode_turns =
    "Fills rows 0 to n - 1 of `encoded_frames` with chosen turns instead of\n"
    "random ones: row i is turn `turn[i]` of record `record[i]` of the file\n"
    "`paths[file[i]]` (record r is entry r of `indexer.get(path)`), encoded\n"
    "as `sample_seeded` encodes it, by `threads` workers with the interpreter\n"
    "lock released and the indexer's kept states. `file`, `record` and\n"
    "`turn` are one-dimensional integer arrays of one length n, at most the\n"
    "capacity; every path must be indexed. Returns n. Raises IndexError for\n"
    "an index outside the paths, the file's records or the record's frames\n"
    "(before any row is written), and as `sample_seeded` for a file or\n"
    "record that cannot be read. Row i's `origin` is (`file[i]`, `record[i]`,\n"
    "`turn[i]`).";

}  // namespace Py::Doc
