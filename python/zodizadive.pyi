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
import numpy.typing

class BattleFrames:
    """Raw frames of replayed battle records, one row per turn: the engine's battle
    bytes, chance durations and result byte before the turn and both players' legal
    choices, beside the turn's training targets (search iterations, empirical and
    Nash policies and values, final score, the places played, the mask of legal
    places). 593 bytes a row."""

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
    def played(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2]: place in its legal-choice list of the choice each player played
        this turn (255 if the record's choice is not in the list)."""
    @property
    def mask(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.bool]]:
        """[size, 2, 9]: which places hold a legal choice (place < k), as the stepper's."""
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
    turn's training targets. 11,734 bytes a row; `sample` fills it from indexed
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
    def played(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2]: place in its legal-choice list of the choice each player played
        this turn (255 if the record's choice is not in the list)."""
    @property
    def mask(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.bool]]:
        """[size, 2, 9]: which places hold a legal choice (place < k), as the stepper's."""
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
    @property
    def origin(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.int64]]:
        """[size, 3]: where the row came from: (file, record, turn), the file's place in
        the indexer's paths(), the record's place in get(path) and the turn (the row of
        from_bytes); from_bytes writes -1 for file and record."""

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
    def keep_states(
        self,
        *,
        every: typing.SupportsInt | typing.SupportsIndex,
        max_bytes: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """From now on the samplers keep an engine state every `every` turns of the
        records they draw (393 bytes each), so that later draws replay from the nearest
        kept turn instead of from the start; at most `max_bytes` are reserved in all,
        records past that are replayed from the start. Rows are the same either way.
        `every` 0 keeps none. Drops the states kept so far."""
    def state_bytes(self) -> int:
        """Bytes reserved for kept engine states."""
    def paths(self) -> list[str]:
        """The indexed paths in the order first indexed (prune keeps it): the file number
        of a sampled row's `origin` is its place in this list."""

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
    message is on standard error). A record is drawn uniformly, then a turn of
    it, so a frame of a battle of T turns has weight 1/T: short battles are
    weighted up (`encode_turns` fills chosen frames instead, for
    frame-uniform draws). Each row's `origin` is the (file, record, turn) it
    came from: file a place in `indexer.paths()`."""

def sample_seeded(
    encoded_frames: EncodedBattleFrames,
    indexer: SampleIndexer,
    *,
    threads: typing.SupportsInt | typing.SupportsIndex,
    max_battle_length: typing.SupportsInt | typing.SupportsIndex,
    min_iterations: typing.SupportsInt | typing.SupportsIndex,
    seed: typing.SupportsInt | typing.SupportsIndex,
    worker_niceness: typing.SupportsInt | typing.SupportsIndex = 0,
) -> int:
    """As `sample`, with the interpreter lock released while `threads` workers
    fill every row, and reproducible: row r is drawn from a generator seeded
    from (`seed`, r) alone, so the same seed, index and filters give the same
    batch byte for byte whatever the thread count. The arrays of
    `encoded_frames` are held for the call (NumPy cannot resize them
    meanwhile). Returns the rows filled; raises ValueError (no threads, no
    records, an array that cannot be written), OSError naming the file that
    cannot be opened, RuntimeError for a bad record (with `filename`,
    `offset` and `reason` attributes) or when no record passes the filters.
    The workers run `worker_niceness` above the caller's niceness (Linux
    applies it per thread), so that work filled ahead gives way to the caller."""

species_move_list: list[tuple[int, int]]
"""Team-building actions: (species, 0) adds the species, (species, move) gives it the move."""
species_move_table: list[list[int]]
"""[152][166]: index into `species_move_list` of (species, move), or -1."""

__version__: str
"""The release of this build, as in the package metadata."""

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

class LiveBattle:
    """A battle played turn by turn, observed through the frame encoders and
    recorded as a battle record. It starts where a record starts: the leads
    are out and the chance durations are zero."""

    def __init__(
        self, team1: object, team2: object, seed: typing.SupportsInt | typing.SupportsIndex = 0
    ) -> None:
        """Two OU teams, each a sequence of 1 to 6 (species, moves) pairs of
        distinct legal species with 1 to 4 distinct moves from their pools;
        level 100 with every DV 15, full stat experience and 3 PP Ups. A team
        that breaks the format raises ValueError (TypeError when it is not
        made of pairs of integers) naming the team, member and fault."""
    @staticmethod
    def random(seed: typing.SupportsInt | typing.SupportsIndex) -> LiveBattle:
        """Random OU teams and the engine's seed, all drawn from `seed`."""
    @property
    def state(self) -> bytes:
        """The engine's 384 battle bytes."""
    @property
    def durations(self) -> bytes:
        """The engine's 8 bytes of chance durations."""
    @property
    def result(self) -> int:
        """The engine's result byte (low 4 bits: 0 running, 1 player 1 won,
        2 player 2 won, 3 draw)."""
    @property
    def finished(self) -> bool:
        """Whether the battle has ended."""
    @property
    def turn(self) -> int:
        """Updates applied since the leads came out."""
    def choices(self, player: typing.SupportsInt | typing.SupportsIndex) -> list[int]:
        """Legal choice bytes of player 0 or 1, in the engine's order."""
    def update(
        self,
        choice1: typing.SupportsInt | typing.SupportsIndex,
        choice2: typing.SupportsInt | typing.SupportsIndex,
        policy1: object = None,
        policy2: object = None,
        value: object = None,
    ) -> int:
        """Plays one update of two legal choice bytes and returns the result
        byte. `policy1` and `policy2` (sequences of numbers in [0, 1], one per
        legal choice) and `value` (player 1's, in [0, 1]) go into the record;
        uniform and 0.5 when not given. An illegal choice or bad statistics
        raise ValueError, a finished battle RuntimeError; neither changes
        anything."""
    def encode(self) -> dict[str, numpy.ndarray]:
        """The state as one row of EncodedBattleFrames, in new arrays:
        pokemon [2, 6, 198], active [2, 1, 229], hp [2, 6, 1] and
        choice_indices [2, 9]."""
    def record(self) -> bytes:
        """The battle so far as one battle record, readable by
        read_battle_data and EncodedBattleFrames.from_bytes."""

class BuiltinPlayer:
    """A built-in player, picking legal choices."""

    def __init__(self, name: str, seed: typing.SupportsInt | typing.SupportsIndex = 0, **kwargs) -> None:
        """The player of that name (see names()), drawing from `seed`. The name
        may carry options, "search:iterations=4000,selector=rm", and keyword
        options follow it: BuiltinPlayer("search", iterations=4000). An unknown
        name or option, or a value out of range, raises ValueError naming what
        is known."""
    @property
    def name(self) -> str:
        """The player's name."""
    def choose(self, battle: LiveBattle, player: typing.SupportsInt | typing.SupportsIndex) -> int:
        """The index of its pick in the legal choices of player 0 or 1."""
    @staticmethod
    def names() -> list[str]:
        """The names of the built-in players."""
    @staticmethod
    def options(name: str) -> dict:
        """Every option of the player `name` with its default, as text."""

class BattleStepper:
    """Many battles between random OU teams stepped at once by worker
    threads, observed into one batch of arrays that every call overwrites in
    place. A battle that ends is replaced by a new one in the same step: its
    done, reward and result describe the battle that ended, its other rows
    the new battle's start."""

    def __init__(
        self,
        size: typing.SupportsInt | typing.SupportsIndex,
        threads: typing.SupportsInt | typing.SupportsIndex = 0,
        opponent: str | None = None,
        *,
        player: str | None = None,
    ) -> None:
        """`size` battles on `threads` threads (0: the cores this process may
        use); with an `opponent`, player 2 of every battle is that built-in
        player, and with a `player` (a spec such as "network:network=PATH"),
        player 1 is, its picks drawn from each battle's own stream before the
        opponent's."""
    def reset(self, seed: typing.SupportsInt | typing.SupportsIndex = 0) -> None:
        """Starts every battle anew from `seed`: the same seed gives the same
        battles for any thread count."""
    def battle_seed(self, index: typing.SupportsInt | typing.SupportsIndex) -> int:
        """The seed of the battle now in row `index`: LiveBattle.random(seed)
        is that battle."""
    def step(self, actions: object = None) -> None:
        """One update of every battle from integer indices into the legal
        choices: shape (size, 2), or (size,) for the one player without a
        built-in player, or no actions when both have one. An index outside a legal list raises ValueError before any
        battle is stepped. Ctrl-C stops it between battles with
        KeyboardInterrupt, leaving them partly stepped: call reset() next."""
    @property
    def size(self) -> int:
        """Number of battles."""
    @property
    def threads(self) -> int:
        """Threads that step."""
    @property
    def opponent(self) -> str | None:
        """Player 2's built-in player, or None."""
    @property
    def pokemon(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 6, 198]: Pokemon vectors."""
    @property
    def active(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 1, 229]: Active vectors."""
    @property
    def hp(self) -> numpy.ndarray[tuple[int, int, int, int], numpy.dtype[numpy.float32]]:
        """[size, 2, 6, 1]: HP fractions."""
    @property
    def choice_indices(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.int64]]:
        """[size, 2, 9]: policy index of each legal choice, 315 past them."""
    @property
    def choices(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2, 9]: legal choice bytes, 0 past them."""
    @property
    def mask(self) -> numpy.ndarray[tuple[int, int, int], numpy.dtype[numpy.bool]]:
        """[size, 2, 9]: which places hold a legal choice."""
    @property
    def counts(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.uint8]]:
        """[size, 2]: number of legal choices."""
    @property
    def reward(self) -> numpy.ndarray[tuple[int, int], numpy.dtype[numpy.float32]]:
        """[size, 2]: +1 win, -1 loss, 0 otherwise, on the step a battle ends."""
    @property
    def done(self) -> numpy.ndarray[tuple[int], numpy.dtype[numpy.bool]]:
        """[size]: whether the battle ended this step."""
    @property
    def result(self) -> numpy.ndarray[tuple[int], numpy.dtype[numpy.uint8]]:
        """[size]: result byte of a battle that ended this step, else 0."""
    @property
    def turn(self) -> numpy.ndarray[tuple[int], numpy.dtype[numpy.uint32]]:
        """[size]: updates of the battle in the row."""
    @property
    def player(self) -> str | None:
        """Player 1's built-in player, or None."""

def check_battle_record(record: bytes) -> None:
    """Checks that the bytes `record` are one whole battle record: its size is their
    length and its updates fill it exactly, each with at most nine choices a player,
    as many as its header counts. Raises ValueError naming the fault, as the readers
    and the samplers would refuse it."""

encoded_arrays: tuple[tuple[str, str, tuple[int, ...]], ...]
"""The arrays of an `EncodedBattleFrames` row beside the targets, as (name, dtype, shape of a row)."""
target_arrays: tuple[tuple[str, str, tuple[int, ...]], ...]
"""The training targets both frame buffers hold, as (name, dtype, shape of a row)."""

def encode_turns(
    encoded_frames: EncodedBattleFrames,
    indexer: SampleIndexer,
    *,
    paths: collections.abc.Sequence[os.PathLike | str | bytes],
    file: typing.Annotated[numpy.typing.ArrayLike, numpy.int64],
    record: typing.Annotated[numpy.typing.ArrayLike, numpy.int64],
    turn: typing.Annotated[numpy.typing.ArrayLike, numpy.int64],
    threads: typing.SupportsInt | typing.SupportsIndex,
    worker_niceness: typing.SupportsInt | typing.SupportsIndex = 0,
) -> int:
    """Fills rows 0 to n - 1 of `encoded_frames` with chosen turns instead of
    random ones: row i is turn `turn[i]` of record `record[i]` of the file
    `paths[file[i]]` (record r is entry r of `indexer.get(path)`), encoded as
    `sample_seeded` encodes it, by `threads` workers with the interpreter lock
    released and the indexer's kept states. `file`, `record` and `turn` are
    one-dimensional integer arrays of one length n, at most the capacity;
    every path must be indexed. Returns n. Raises IndexError for an index
    outside the paths, the file's records or the record's frames (before any
    row is written), and as `sample_seeded` for a file or record that cannot
    be read. Row i's `origin` is (`file[i]`, `record[i]`, `turn[i]`)."""

class NetworkEvaluator:
    """The battle network of a weight file (gen1_training.model.save_weights), evaluated natively."""

    def __init__(self, path: str, batch: typing.SupportsInt | typing.SupportsIndex = 256) -> None:
        """Reads the weight file (ValueError naming a wrong name, shape or version);
        rows are evaluated `batch` at a time."""
    def evaluate(self, frames: object, out: OutputBuffer) -> None:
        """Every row of frames (EncodedBattleFrames, a Loader batch: pokemon, active, hp,
        choice_indices, k) into the same rows of out, with the interpreter lock released."""
    @property
    def path(self) -> str:
        """The weight file read."""
    @property
    def batch(self) -> int:
        """Rows evaluated at a time."""
    def evaluate_battle(self, battle: LiveBattle) -> tuple:
        """One LiveBattle as the search's network leaf sees it: (value, policy), player 1's
        expected score and a [2, 9] float32 array of each player's policy over its legal
        choices (zero past them). Bench Pokémon seen before are not evaluated again."""

origin_arrays: tuple[tuple[str, str, tuple[int, ...]], ...]
"""Where each sampled row came from, as (name, dtype, shape of a row)."""
