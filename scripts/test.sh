#!/usr/bin/env bash
# Sets up the environment, then runs every native and Python test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# What the optional tests need: Ray for the shard job on a local cluster, JAX
# for the zero-copy test. The package itself needs neither.
.venv/bin/python -m pip install -q --disable-pip-version-check "ray>=2.9" "jax>=0.4" 2>&1 \
  | { grep -v '^WARNING: Location' || true; }

JOBS=$(nproc 2>/dev/null || echo 2)
PATH="$PWD/.venv/bin:$PATH"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZODIZADIVE_BUILD_TESTS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/native -j "$JOBS"
(cd build/native && ctest --output-on-failure -j "$JOBS")

# The engine's tests again under the address and undefined-behaviour sanitizers.
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZODIZADIVE_SANITIZE=ON \
  -DZODIZADIVE_BUILD_MODULE=OFF -DZODIZADIVE_BUILD_TESTS=ON >/dev/null
cmake --build build/sanitize -j "$JOBS"
(cd build/sanitize && ctest --output-on-failure -j "$JOBS")
bash scripts/fuzz.sh  # libFuzzer targets with clang, under the same sanitizers
bash scripts/check_external_engine.sh

# The sampler's workers under ThreadSanitizer: a thread-sanitized build of the
# module, loaded into the ordinary interpreter.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZODIZADIVE_TSAN=ON \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/tsan -j "$JOBS" --target zodizadive
LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  PYTHONPATH="$PWD/build/tsan" .venv/bin/python tests/tsan/sample_threads.py
LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  PYTHONPATH="$PWD/build/tsan" .venv/bin/python tests/tsan/reader_threads.py

# Every Python test again against a module built with the address and
# undefined-behaviour sanitizers: random battle bytes, bad records and bad
# files must stay inside memory.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZODIZADIVE_SANITIZE=ON \
  -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/asan -j "$JOBS" --target zodizadive gen1engine_shared
cp build/asan/engine/libgen1engine.so build/asan/  # the replay tests load it beside the module
ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$PWD/build/asan" \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  .venv/bin/python -m pytest -q -p no:cacheprovider tests

.venv/bin/python -m pytest -q tests
