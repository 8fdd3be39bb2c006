#!/usr/bin/env bash
# Sets up the environment, then runs every native and Python test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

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
bash scripts/check_external_engine.sh

.venv/bin/python -m pytest -q tests
