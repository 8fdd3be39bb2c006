# Type information for the zodizadive extension module. Every name and
# signature here mirrors the module as registered; tests/test_stubs.py keeps
# the two in step.
#
# Array properties are typed by number of dimensions and dtype; the docstring
# of each gives its shape, where `size` is the capacity passed to the
# constructor.

import collections.abc
import os
import typing

import numpy

class BattleFrames:
    """Raw frames of replayed battle records, one row per turn: the engine's battle
    bytes, chance durations and result byte before the turn and both players' legal
    choices, beside the turn's training targets (search iterations, empirical and
    Nash policies and values, final score). 573 bytes a row."""

    def __init__(self, arg0: typing.SupportsInt | typing.SupportsIndex, /) -> None:
        """A zeroed buffer of `arg0` frames, allocated once and refilled in place."""
    @staticmethod
    def from_bytes(arg0: bytes, arg1: typing.SupportsInt | typing.SupportsIndex, /) -> BattleFrames:
        """Replays the record `arg0` (bytes as `read_battle_data` gives them) into a new
        buffer of `arg1` frames, one per turn. Raises RuntimeError naming the fault
        for a malformed record or one with more turns than `arg1`."""
    @property
    def size(self) -> int:
        """Capacity in frames."""
    @property
    def k(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2, 1]: number of legal choices of each player."""
    @property
    def iterations(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint32]]:
        """[size, 1]: search iterations behind the turn."""
    @property
    def empirical_policies(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: each player's empirical policy over its legal choices."""
    @property
    def nash_policies(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: each player's Nash policy over its legal choices."""
    @property
    def empirical_value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: the search's empirical value of the position."""
    @property
    def nash_value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: the search's Nash value of the position."""
    @property
    def score(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: final score of the battle: 1.0 won, 0.0 lost, 0.5 otherwise."""
    @property
    def battle(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 384]: the engine's battle bytes before the turn."""
    @property
    def durations(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 8]: the engine's chance durations before the turn."""
    @property
    def result(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 1]: the result byte in force before the turn."""
    @property
    def choices(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2, 9]: each player's legal choice bytes."""

class EncodedBattleFrames:
    """Network-ready frames, one row per turn: both sides' encoded Pokemon and active
    vectors, HP fractions and the policy index of each legal choice, beside the
    turn's training targets. 11,690 bytes a row; `sample` fills it from indexed
    files."""

    def __init__(self, arg0: typing.SupportsInt | typing.SupportsIndex, /) -> None:
        """A zeroed buffer of `arg0` frames, allocated once and refilled in place."""
    def clear(self) -> None:
        """Zeroes every array."""
    @staticmethod
    def from_bytes(arg0: bytes, arg1: typing.SupportsInt | typing.SupportsIndex, /) -> EncodedBattleFrames:
        """Replays and encodes the record `arg0` (bytes as `read_battle_data` gives
        them) into a new buffer of `arg1` frames, one per turn. Raises RuntimeError
        naming the fault for a malformed record or one with more turns than `arg1`."""
    @property
    def size(self) -> int:
        """Capacity in frames."""
    @property
    def k(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2, 1]: number of legal choices of each player."""
    @property
    def iterations(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint32]]:
        """[size, 1]: search iterations behind the turn."""
    @property
    def empirical_policies(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: each player's empirical policy over its legal choices."""
    @property
    def nash_policies(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: each player's Nash policy over its legal choices."""
    @property
    def empirical_value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: the search's empirical value of the position."""
    @property
    def nash_value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: the search's Nash value of the position."""
    @property
    def score(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: final score of the battle: 1.0 won, 0.0 lost, 0.5 otherwise."""
    @property
    def pokemon(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 6, 198]: Pokemon vector of each order position (0 is the active
        one)."""
    @property
    def active(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 1, 229]: Active vector of each player's active Pokemon."""
    @property
    def hp(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 6, 1]: HP fraction of each order position."""
    @property
    def choice_indices(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.int64]]:
        """[size, 2, 9]: policy index of each legal choice; 315 past the last one."""

class OutputBuffer:
    """Preallocated network outputs for a batch of `size` samples: each Pokemon's, each
    active Pokemon's and each side's output, the value, and policy logits over the
    whole policy index space and over each player's legal choices."""

    def __init__(
        self,
        size: typing.SupportsInt | typing.SupportsIndex,
        pokemon_out_dim: typing.SupportsInt | typing.SupportsIndex = 59,
        active_out_dim: typing.SupportsInt | typing.SupportsIndex = 83,
    ) -> None:
        """Outputs for `size` samples with the given output widths, reset as `clear`
        leaves them."""
    @property
    def size(self) -> int:
        """Number of samples."""
    @property
    def pokemon_out_dim(self) -> int:
        """Width of one Pokemon output."""
    @property
    def active_out_dim(self) -> int:
        """Width of one active-Pokemon output."""
    @property
    def pokemon(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 5, pokemon_out_dim]: output of each benched Pokemon."""
    @property
    def active_pokemon(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 1, active_out_dim]: output of each active Pokemon."""
    @property
    def sides(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 1, active_out_dim + 5 * pokemon_out_dim + 6]: output of each side."""
    @property
    def value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: value of each sample."""
    @property
    def logit(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 316]: logits over the policy index space; the last column is the
        empty choice."""
    @property
    def policy_logit(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: logits of each legal choice."""
    @property
    def policy(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 9]: policy over the legal choices."""
    def clear(self) -> None:
        """Resets every array for reuse; the last column of `logit` becomes -inf."""

class SampleIndexer:
    """Where each record of each battle data file begins, for `sample`: one (offset,
    frame count) list per file, read once on first use."""

    def __init__(self) -> None:
        """An empty index."""
    def get(self, arg0: os.PathLike | str | bytes, /) -> list[tuple[int, int]]:
        """The (offset, frame count) list of the file at path `arg0`, read on first use.
        The list is the index entry itself: edits to it are seen by `sample`."""
    def prune(self, arg0: collections.abc.Sequence[os.PathLike | str | bytes], /) -> None:
        """Drops every file whose path is not in `arg0`."""
    def size(self) -> int:
        """Number of indexed files."""

class BuildTrajectories:
    """Tensorised team-building trajectories, one per row: each step's chosen action,
    candidate actions and policy weight, and the trajectory's value, score and scored
    steps. 84,468 bytes a row, nearly all of it the int64 `mask`."""

    def __init__(self, arg0: typing.SupportsInt | typing.SupportsIndex, /) -> None:
        """A zeroed buffer of `arg0` trajectories, allocated once and refilled in place."""
    @property
    def size(self) -> int:
        """Capacity in trajectories."""
    @property
    def action(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.int64]]:
        """[size, 31, 1]: index into `species_move_list` of each step's chosen action;
        -1 where the step is not scored."""
    @property
    def mask(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.int64]]:
        """[size, 31, 339]: each step's candidate actions, the chosen one first, then
        -1."""
    @property
    def policy(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 31, 1]: policy weight of each step's chosen action; 0 where the step
        is not scored."""
    @property
    def value(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: value of the trajectory."""
    @property
    def score(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 1]: score of the trajectory."""
    @property
    def start(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.int64]]:
        """[size, 1]: first scored step."""
    @property
    def end(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.int64]]:
        """[size, 1]: one past the last scored step."""
    def clear(self) -> None:
        """Zeroes every array."""

def read_battle_data(path: os.PathLike | str | bytes) -> list[tuple[bytes, int]]:
    """The (record bytes, frame count) pairs of the battle data file at `path`, in file
    order. Raises RuntimeError naming the fault for a path that is not a readable
    regular file or a record whose sizes disagree with the file."""

def read_build_trajectories(
    arg0: BuildTrajectories,
    arg1: list[str],
    arg2: typing.SupportsInt | typing.SupportsIndex,
    /,
) -> int:
    """Fills every row of `arg0` with a trajectory drawn at random from the files
    `arg1`, using `arg2` threads. Returns the number of rows filled, or 0 if a worker
    failed (its message is on standard error)."""

def sample(
    encoded_frames: EncodedBattleFrames,
    indexer: SampleIndexer,
    threads: typing.SupportsInt | typing.SupportsIndex,
    max_battle_length: typing.SupportsInt | typing.SupportsIndex,
    min_iterations: typing.SupportsInt | typing.SupportsIndex,
) -> int:
    """Fills every row of `encoded_frames` with a random turn of a random record of
    `indexer`'s files, using `threads` workers. Records longer than
    `max_battle_length` frames and turns below `min_iterations` search iterations are
    not drawn. Returns the number of rows filled, or 0 if a worker failed (its
    message is on standard error)."""

def sample_seeded(
    encoded_frames: EncodedBattleFrames,
    indexer: SampleIndexer,
    *,
    threads: typing.SupportsInt | typing.SupportsIndex,
    max_battle_length: typing.SupportsInt | typing.SupportsIndex,
    min_iterations: typing.SupportsInt | typing.SupportsIndex,
    seed: typing.SupportsInt | typing.SupportsIndex,
) -> int:
    """As `sample`, with the interpreter lock released while `threads` workers
    fill every row, and reproducible: row r is drawn from a generator seeded
    from (`seed`, r) alone, so the same seed, index and filters give the same
    batch byte for byte whatever the thread count. The arrays of
    `encoded_frames` are held for the call (NumPy cannot resize them
    meanwhile). Returns the rows filled; raises ValueError (no threads, no
    records, an array that cannot be written), OSError naming the file that
    cannot be opened, RuntimeError for a bad record (with `filename`,
    `offset` and `reason` attributes) or when no record passes the filters."""

species_move_list: list[tuple[int, int]]
"""Team-building actions: (species, 0) adds the species, (species, move) gives it the move."""
species_move_table: list[list[int]]
"""[152][166]: index into `species_move_list` of (species, move), or -1."""

pokemon_in_dim: typing.Final[int] = 198
active_in_dim: typing.Final[int] = 427
pokemon_hidden_dim: typing.Final[int] = 128
pokemon_out_dim: typing.Final[int] = 59
active_hidden_dim: typing.Final[int] = 128
active_out_dim: typing.Final[int] = 83
side_out_dim: typing.Final[int] = 384
hidden_dim: typing.Final[int] = 64
value_hidden_dim: typing.Final[int] = 32
policy_hidden_dim: typing.Final[int] = 64
policy_out_dim: typing.Final[int] = 315
build_policy_hidden_dim: typing.Final[int] = 128
build_value_hidden_dim: typing.Final[int] = 128
build_max_actions: typing.Final[int] = 339

active_dim_labels: list[str]
pokemon_dim_labels: list[str]
active_pokemon_dim_labels: list[str]
policy_dim_labels: list[str]
