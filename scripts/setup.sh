#!/usr/bin/env bash
# Makes .venv in the checkout with Python 3.13 and installs the module into it,
# printing each step as it begins (about 70 s on two cores the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
SCRIPT=setup
. scripts/lib.sh
START=$SECONDS

find_python() {
  if command -v python3.13 >/dev/null 2>&1 && python3.13 -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
    command -v python3.13
    return
  fi
  if command -v pyenv >/dev/null 2>&1; then
    for p in "$(pyenv root)"/versions/3.13*/bin/python3.13; do
      if [ -x "$p" ]; then echo "$p"; return; fi
    done
  fi
  for p in "$HOME"/.pyenv/versions/3.13*/bin/python3.13 /usr/bin/python3.13 /usr/local/bin/python3.13; do
    if [ -x "$p" ]; then echo "$p"; return; fi
  done
  return 1
}

if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
  PY=$(find_python) || { echo "setup: Python 3.13 not found (PATH or pyenv)" >&2; exit 1; }
  say "[1/3] making .venv with $PY (a few seconds)"
  rm -rf .venv
  "$PY" -m venv .venv
else
  say "[1/3] .venv exists ($(.venv/bin/python -c 'import platform; print("Python", platform.python_version())'))"
fi

pip_quiet() {
  # This machine's pip config names extra local indexes that may be absent.
  .venv/bin/python -m pip install -q --disable-pip-version-check "$@" 2>&1 | { grep -v '^WARNING: Location' || true; }
  return "${PIPESTATUS[0]}"
}

say "[2/3] installing the build tools into .venv from PyPI: NumPy, pybind11, scikit-build-core, pytest, Ninja, CMake (seconds from pip's cache, up to half a minute when downloading)"
T1=$SECONDS
pip_quiet "numpy>=2" "pybind11>=2.13" "scikit-build-core>=0.10" pytest ninja cmake
T2=$SECONDS
say "[3/3] compiling and installing the module and the writer tool (about 45 s on two cores the first time, seconds after small changes)"
pip_quiet --no-build-isolation .
say "done in $((SECONDS - START)) s (.venv $((T1 - START)) s, build tools $((T2 - T1)) s, module $((SECONDS - T2)) s):" \
  ".venv/bin/python -c 'import zodizadive' works"
