"""The conventional Python face of zodizadive.

Keyword arguments, ``pathlib.Path`` paths, exceptions that name their cause,
and the pieces a training job is built from, over the native module
``zodizadive`` (whose own surface stays as it is):

- :func:`read_battle_data`, :func:`salvage_battle_data`: readers that raise
  the exceptions of :mod:`gen1_training.errors`, or keep the whole records
  of a file cut short;
- :class:`BattleIndex`, :func:`sample`: an index of files and seeded sampling
  with the interpreter lock released;
- :class:`Loader`: batches filled ahead on a background thread, for NumPy,
  PyTorch and anything speaking DLPack;
- :func:`generate`, :func:`shards_for_rank`: self-play in shards on Ray (an
  optional extra, imported only when used), and each training process's share.
"""

from importlib.metadata import PackageNotFoundError
from importlib.metadata import version as _version

try:
    __version__ = _version("zodizadive")
except PackageNotFoundError:  # imported from a source tree
    __version__ = "0+unknown"

from .errors import (
    BadRecordError,
    BattleDataError,
    BattleFileError,
    DirectoryError,
    FilePermissionError,
    MissingFileError,
    NotRegularFileError,
    SalvageWarning,
    SamplingError,
    ShardError,
)
from .files import read_battle_data, salvage_battle_data
from .loader import Batch, Loader
from .sampling import BattleIndex, FrameTable, sample, sample_frames
from .shards import Manifest, Shard, generate, shards_for_rank

__all__ = [
    "__version__",
    "BadRecordError",
    "BattleDataError",
    "BattleFileError",
    "DirectoryError",
    "FilePermissionError",
    "MissingFileError",
    "NotRegularFileError",
    "SalvageWarning",
    "SamplingError",
    "ShardError",
    "read_battle_data",
    "salvage_battle_data",
    "BattleIndex",
    "sample",
    "FrameTable",
    "sample_frames",
    "Batch",
    "Loader",
    "Manifest",
    "Shard",
    "generate",
    "shards_for_rank",
]
