#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang under the address and
# undefined-behaviour sanitizers in build/fuzz, makes their seed corpora from
# the project's own writers, replays the committed regression inputs, then
# fuzzes each target for SECONDS_PER_TARGET seconds (default 20). A crash,
# sanitizer report, leak or hang in any target fails the script; the input
# is left in build/fuzz/artifacts/<target>/.
#
#   bash scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-20}
TARGETS="record battle_file engine replay trajectory"

SCRIPT=fuzz
. scripts/lib.sh
ensure_fuzzer
[ -x .venv/bin/zodizadive-write-battles ] || bash scripts/setup.sh

JOBS=$(build_jobs)
PATH="$PWD/.venv/bin:$PATH"
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZODIZADIVE_BUILD_FUZZ=ON -DZODIZADIVE_BUILD_MODULE=OFF -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
cmake --build build/fuzz -j "$JOBS"
.venv/bin/python tests/fuzz/make_corpora.py .venv/bin/zodizadive-write-battles build/fuzz/corpus

max_len() {
  case $1 in
    engine) echo 769 ;;  # battle, options, result byte and 64 steps
    trajectory) echo 128 ;;
    battle_file) echo 8192 ;;
    *) echo 16384 ;;
  esac
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=""
for t in $TARGETS; do
  exe=build/fuzz/tests/fuzz/fuzz_$t
  mkdir -p build/fuzz/work/$t build/fuzz/artifacts/$t build/fuzz/logs
  log=build/fuzz/logs/$t.txt
  regressions=(tests/fuzz/regressions/$t/*)
  if [ -e "${regressions[0]}" ] && ! "$exe" -rss_limit_mb=2048 -timeout=10 "${regressions[@]}" >"$log" 2>&1; then
    echo "fuzz: $t fails a committed regression input:" >&2
    tail -n 30 "$log" >&2
    failed="$failed $t"
    continue
  fi
  if "$exe" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout=10 \
      -max_len="$(max_len $t)" -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/$t/ \
      build/fuzz/work/$t build/fuzz/corpus/$t >"$log" 2>&1; then
    echo "fuzz: $t: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -n 1)"
  else
    echo "fuzz: $t FAILED (input in build/fuzz/artifacts/$t/):" >&2
    tail -n 40 "$log" >&2
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz: failures in:$failed" >&2
  exit 1
fi
