"""The conventional Python face of zodizadive.

Keyword arguments, ``pathlib.Path`` paths, exceptions that name their cause,
and the pieces a training job is built from, over the native module
``zodizadive`` (whose own surface stays as it is).
"""

from importlib.metadata import PackageNotFoundError, version as _version

try:
    __version__ = _version("zodizadive")
except PackageNotFoundError:  # imported from a source tree
    __version__ = "0+unknown"

__all__ = ["__version__"]
