#!/usr/bin/env bash
# Makes .venv in the checkout with Python 3.13 and installs the module into it.
set -euo pipefail
cd "$(dirname "$0")/.."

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
  rm -rf .venv
  "$PY" -m venv .venv
fi

# The sanitized test build links gcc's ASan and UBSan runtimes. Debian ships
# them with gcc (libgcc-N-dev depends on libasan and libubsan); install them if
# a stripped-down machine lacks them.
if ! echo 'int main() {}' | g++ -fsanitize=address,undefined -x c++ - -o /dev/null >/dev/null 2>&1; then
  SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "libgcc-$(g++ -dumpversion | cut -d. -f1)-dev" >/dev/null
fi

pip_quiet() {
  # This machine's pip config names extra local indexes that may be absent.
  .venv/bin/python -m pip install -q --disable-pip-version-check "$@" 2>&1 | { grep -v '^WARNING: Location' || true; }
  return "${PIPESTATUS[0]}"
}

pip_quiet "numpy>=2" "pybind11>=2.13" "scikit-build-core>=0.10" pytest ninja cmake
pip_quiet --no-build-isolation .
