#!/usr/bin/env bash
# Sets up the environment, then runs every native and Python test (26 to 28
# minutes on two cores, most of it compiling the module four ways: installed,
# ThreadSanitizer, ASan with UBSan, and the fuzzers' clang build). Installs
# clang-14 for the fuzzers and Chromium for the replay page's browser test
# from Debian when they are missing (scripts/lib.sh says how);
# ZODIZADIVE_SKIP_FUZZ=1 skips them.
# --quick: the native tests and the Python tests only, without the sanitizer
# builds, the fuzzers and the check against an external engine.
set -euo pipefail
cd "$(dirname "$0")/.."
SCRIPT=test
. scripts/lib.sh
QUICK=0
case "${1:-}" in
  "") ;;
  --quick) QUICK=1 ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
# Each stage's time, and the total, printed at the end however the run ends.
STAGES=()
STAGE_NAME="set-up"
STAGE_START=$SECONDS
RUN_START=$SECONDS
stage() {
  STAGES+=("$STAGE_NAME: $((SECONDS - STAGE_START)) s")
  STAGE_NAME=$1
  STAGE_START=$SECONDS
  say "$1"
}
times_at_exit() {
  local status=$?
  STAGES+=("$STAGE_NAME: $((SECONDS - STAGE_START)) s")
  say "times: ${STAGES[*]/%/;} total $((SECONDS - RUN_START)) s ($([ $status = 0 ] && echo passed || echo "failed, exit $status"))"
}
trap times_at_exit EXIT
# A compiler cache in the checkout: set-up's build of the module, the native
# tests' build and the external-engine build compile the module's sources with
# the same lines, so each source compiles once. Installed from Debian as root;
# otherwise, without it, every build compiles in full.
if ! command -v ccache >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
  install_packages "a compiler cache shared by the test builds" ccache || true
fi
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="$PWD/build/ccache" CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
else
  say "no ccache: each build compiles the module in full (apt-get install ccache shares the objects)"
fi
# One compiler name for pip's build and the others, so their lines match.
export CC=${CC:-gcc} CXX=${CXX:-g++}
bash scripts/setup.sh
stage "the tests' own packages and the lint checks"
# The environment tests run against PettingZoo's and Gymnasium's own checkers
# (the envs extra in pyproject.toml).
say "PettingZoo and Gymnasium from PyPI, for the environment tests' own checkers"
.venv/bin/python -m pip install -q --disable-pip-version-check "pettingzoo>=1.24" "gymnasium>=1.0" 2>&1 \
  | { grep -v '^WARNING: Location' || true; }
# Before any test runs, so a missing package stops the run at once.
if [ "$QUICK" = 0 ]; then
  # The sanitized builds link gcc's ASan and UBSan runtimes. Debian ships them
  # with gcc (libgcc-N-dev depends on libasan and libubsan); a stripped-down
  # machine may lack them.
  if ! echo 'int main() {}' | g++ -fsanitize=address,undefined -x c++ - -o /dev/null >/dev/null 2>&1; then
    install_packages "the sanitized builds" "libgcc-$(g++ -dumpversion | cut -d. -f1)-dev"
  fi
  if [ "${ZODIZADIVE_SKIP_FUZZ:-}" = 1 ]; then
    say "skipping the fuzzers (ZODIZADIVE_SKIP_FUZZ=1)"
  elif ! ensure_fuzzer; then
    echo "test: or run the rest without the fuzzers: ZODIZADIVE_SKIP_FUZZ=1 bash scripts/test.sh" >&2
    exit 1
  fi
  # The replay page's test drives a real browser.
  if ! command -v chromium >/dev/null 2>&1; then
    install_packages "the replay page's browser test" chromium
  fi
fi
say "SciPy from PyPI, whose linprog checks the search's matrix-game solver; pytest-xdist, which runs the Python tests two files at a time"
.venv/bin/python -m pip install -q --disable-pip-version-check scipy "pytest-xdist>=3" 2>&1 | { grep -v '^WARNING: Location' || true; }
say "Ray and JAX from PyPI, for the shard job on a local cluster and the zero-copy test (the package needs neither)"
.venv/bin/python -m pip install -q --disable-pip-version-check "ray>=2.9" "jax>=0.4" 2>&1 \
  | { grep -v '^WARNING: Location' || true; }
if [ "$QUICK" = 0 ]; then
  # Pinned, so the layout they check is the one committed.
  say "layout and lint: ruff and clang-format from PyPI"
  .venv/bin/python -m pip install -q --disable-pip-version-check ruff==0.17.7 clang-format==23.1.5 2>&1 \
    | { grep -v '^WARNING: Location' || true; }
  .venv/bin/ruff check -q .
  .venv/bin/ruff format -q --check .
  git ls-files '*.cpp' '*.h' '*.c' | xargs .venv/bin/clang-format --dry-run -Werror
fi

JOBS=$(build_jobs)
# Two pytest processes, each taking whole files (a file's fixtures are built
# once, and its tests run in their order): many tests wait on a subprocess,
# so two processes gain even on two cores. More would only crowd the Ray
# and writer tests.
PYTEST_PARALLEL=(-n 2 --dist loadfile)
PATH="$PWD/.venv/bin:$PATH"
stage "[1/7] native engine and module tests (build/native)"
# Release, as the installed module: its objects are set-up's, from the cache.
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZODIZADIVE_BUILD_TESTS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/native -j "$JOBS"
(cd build/native && ctest --output-on-failure -j "$JOBS")
if [ "$QUICK" = 1 ]; then
  stage "Python tests against the installed module"
  .venv/bin/python -m pytest -q -rs "${PYTEST_PARALLEL[@]}" tests
  exit
fi

# The sanitized builds compile at -O1 with line tables only: what the
# sanitizers check is the same, their reports still name file and line, and
# the module compiles in about 60% of the time -O2 -g takes (the engine keeps
# its own -O3).
SANITIZED_FLAGS=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

# The engine's tests again under the address and undefined-behaviour sanitizers.
# One build for this stage and the sanitized module of [6/7], which share the
# engine, search and record objects; this stage builds only the test programs
# of the native libraries (the module's own native tests run in [1/7]).
stage "[2/7] engine tests under ASan and UBSan (build/sanitize)"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZODIZADIVE_SANITIZE=ON \
  "${SANITIZED_FLAGS[@]}" -DZODIZADIVE_BUILD_TESTS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/sanitize -j "$JOBS" --target tests/engine/all tests/search/all tests/record_formats/all \
  tests/sampling/all tests/threads/all
(cd build/sanitize && ctest --output-on-failure -j "$JOBS" --exclude-regex '^module_')
if [ "${ZODIZADIVE_SKIP_FUZZ:-}" != 1 ]; then
  stage "[3/7] libFuzzer targets, 20 s each (build/fuzz)"
  bash scripts/fuzz.sh  # libFuzzer targets with clang, under the same sanitizers
fi
stage "[4/7] the module against an external engine library (build/external)"
bash scripts/check_external_engine.sh

# The sampler's workers under ThreadSanitizer: a thread-sanitized build of the
# module, loaded into the ordinary interpreter.
stage "[5/7] the thread pool, the sampler, the trajectory reader and the writer's threads under ThreadSanitizer (build/tsan)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZODIZADIVE_TSAN=ON \
  "${SANITIZED_FLAGS[@]}" -DZODIZADIVE_BUILD_TESTS=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/tsan -j "$JOBS" --target zodizadive zodizadive-write-battles threads_test_pool
# The pool on its own: every hand-off between the caller and its threads.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build/tsan/tests/threads/threads_test_pool
# The writer's battle threads, each with its own search.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build/tsan/tools/zodizadive-write-battles -q -n 24 \
  -p search --iterations 100 -t 40 --threads 4 -o build/tsan/search_battles.bin
# Reports go to standard output: the scripts capture standard error, where
# the workers' expected error lines go.
for script in sample_threads reader_threads stepper_threads; do
  LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" TSAN_OPTIONS="halt_on_error=1 exitcode=66 log_path=stdout" \
    PYTHONPATH="$PWD/build/tsan" .venv/bin/python tests/tsan/$script.py
done

# The Python tests that drive native code again, against a module built with
# the address and undefined-behaviour sanitizers: random battle bytes, bad
# records and bad files must stay inside memory. Tests marked skip_asan are
# left out, each file saying why (see tests/conftest.py); every other test,
# a new one included, runs here.
stage "[6/7] Python tests against a module built with ASan and UBSan (build/sanitize)"
cmake --build build/sanitize -j "$JOBS" --target zodizadive gen1engine_shared
# The replay tests load it from where the package installs it.
mkdir -p build/sanitize/zodizadive.libs
cp build/sanitize/engine/libgen1engine.so build/sanitize/zodizadive.libs/
ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$PWD/build/sanitize" \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  .venv/bin/python -m pytest -q -rs -p no:cacheprovider -m "not skip_asan" "${PYTEST_PARALLEL[@]}" tests

stage "[7/7] Python tests against the installed module"
.venv/bin/python -m pytest -q -rs "${PYTEST_PARALLEL[@]}" tests
