#!/usr/bin/env bash
# Builds the module against an external engine library (by default our own
# libgen1engine.so from build/native, standing in for any library of the
# pkmn_gen1 interface) in build/external and imports it.
set -euo pipefail
# No grep -q after a pipe: under pipefail, the writer it stops early fails
# the pipeline with SIGPIPE.
cd "$(dirname "$0")/.."
LIB=${1:-$PWD/build/native/engine/libgen1engine.so}
PATH="$PWD/.venv/bin:$PATH"
cmake -S . -B build/external -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZODIZADIVE_ENGINE_LIBRARY="$LIB" -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/external -j "$(nproc 2>/dev/null || echo 2)" --target zodizadive gen1engine_shared >/dev/null
MODULE=$(ls build/external/zodizadive*.so)
# Whatever engine calls the module makes must come from the external library.
if nm -D --undefined-only "$MODULE" | grep ' pkmn_' >/dev/null; then
  ldd "$MODULE" | grep -F "=> $LIB " >/dev/null || { echo "external engine: $MODULE does not load $LIB" >&2; exit 1; }
fi
if nm -D --defined-only "$MODULE" | grep ' T pkmn_gen1_battle_update' >/dev/null; then
  echo "external engine: $MODULE carries its own engine" >&2; exit 1
fi
# A replay through the external engine gives the frames of the built-in one.
RECORDS=$(mktemp)
PREFIX=$(mktemp -d)
trap 'rm -rf "$RECORDS" "$PREFIX"' EXIT
# Installed, the module still loads the external library, not the copy of our
# own engine installed in zodizadive.libs/ beside it.
cmake --install build/external --prefix "$PREFIX" >/dev/null
[ -e "$PREFIX/zodizadive.libs/libgen1engine.so" ] && [ ! -e "$PREFIX/libgen1engine.so" ] \
  || { echo "external engine: our shared engine is not installed in zodizadive.libs/" >&2; exit 1; }
ldd "$PREFIX"/zodizadive*.so | grep -F "=> $LIB " >/dev/null \
  || { echo "external engine: the installed module does not load $LIB" >&2; exit 1; }
build/native/tools/zodizadive-write-battles -n 8 -s 5 -q -o "$RECORDS"
replay() {
  PYTHONPATH="$1" .venv/bin/python -c "
import hashlib, sys, zodizadive
assert zodizadive.__file__.startswith('$1' or sys.prefix), zodizadive.__file__
h = hashlib.sha256()
for record, frames in zodizadive.read_battle_data('$RECORDS'):
    f = zodizadive.BattleFrames.from_bytes(record, frames)
    h.update(f.battle.tobytes() + f.result.tobytes() + f.choices.tobytes())
print(h.hexdigest())"
}
EXTERNAL=$(replay "$PWD/build/external")
BUILTIN=$(replay "")
[ "$EXTERNAL" = "$BUILTIN" ] || { echo "external engine: replays differ from the built-in engine's" >&2; exit 1; }
echo "external engine: module built against $LIB imports and replays like the built-in one"
