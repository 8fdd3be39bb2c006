#!/usr/bin/env bash
# Makes .venv in the checkout with Python 3.13 and installs the module into it,
# printing each step as it begins (about 90 s on two cores the first time).
# --extra NAME (repeatable) also installs the packages of that extra of
# pyproject.toml (ray, jax, envs, ...) into .venv, without rebuilding the
# module as `pip install '.[NAME]'` would.
set -euo pipefail
cd "$(dirname "$0")/.."
SCRIPT=setup
. scripts/lib.sh
START=$SECONDS
EXTRAS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --extra) [ $# -ge 2 ] || { echo "setup: --extra needs a name" >&2; exit 2; }; EXTRAS+=("$2"); shift 2 ;;
    --extra=*) EXTRAS+=("${1#--extra=}"); shift ;;
    *) echo "usage: bash scripts/setup.sh [--extra NAME]..." >&2; exit 2 ;;
  esac
done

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
say "[3/3] compiling and installing the module and the writer tool (about 90 s on two cores the first time, seconds after small changes)"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(build_jobs)}
ticking "compiling" pip_quiet --no-build-isolation .
if [ ${#EXTRAS[@]} -gt 0 ]; then
  # The extras' requirements, read from pyproject.toml; an unknown name is
  # refused with the list of known ones.
  mapfile -t REQS < <(.venv/bin/python - "${EXTRAS[@]}" <<'PY'
import sys, tomllib
extras = tomllib.load(open("pyproject.toml", "rb"))["project"]["optional-dependencies"]
for name in sys.argv[1:]:
    if name not in extras:
        sys.exit(f"setup: no extra {name!r} in pyproject.toml; the extras are {', '.join(sorted(extras))}")
    print("\n".join(extras[name]))
PY
  )
  say "installing the extras ${EXTRAS[*]} from PyPI into .venv: ${REQS[*]}"
  pip_quiet "${REQS[@]}"
fi
say "done in $((SECONDS - START)) s (.venv $((T1 - START)) s, build tools $((T2 - T1)) s, module $((SECONDS - T2)) s):" \
  ".venv/bin/python -c 'import zodizadive' works"
