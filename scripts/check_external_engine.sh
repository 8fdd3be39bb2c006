#!/usr/bin/env bash
# Builds the module against an external engine library (by default our own
# libgen1engine.so from build/native, standing in for any library of the
# pkmn_gen1 interface) in build/external and imports it.
set -euo pipefail
cd "$(dirname "$0")/.."
LIB=${1:-$PWD/build/native/engine/libgen1engine.so}
PATH="$PWD/.venv/bin:$PATH"
cmake -S . -B build/external -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZODIZADIVE_ENGINE_LIBRARY="$LIB" -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/external -j "$(nproc 2>/dev/null || echo 2)" --target zodizadive >/dev/null
MODULE=$(ls build/external/zodizadive*.so)
# Whatever engine calls the module makes must come from the external library.
if nm -D --undefined-only "$MODULE" | grep -q ' pkmn_'; then
  ldd "$MODULE" | grep -qF "=> $LIB " || { echo "external engine: $MODULE does not load $LIB" >&2; exit 1; }
fi
if nm -D --defined-only "$MODULE" | grep -q ' T pkmn_gen1_battle_update'; then
  echo "external engine: $MODULE carries its own engine" >&2; exit 1
fi
.venv/bin/python -c "
import sys; sys.path.insert(0, 'build/external')
import zodizadive
assert zodizadive.__file__.startswith('$PWD/build/external'), zodizadive.__file__
print('external engine: module built against $LIB imports')"
