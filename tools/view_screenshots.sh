#!/usr/bin/env bash
# Remakes docs/view-laptop.png and docs/view-phone.png: one turn of a replay
# page from fixed seeds, as headless Chromium shows it at a laptop's width and
# at a phone's. Needs the module installed (scripts/setup.sh) and Chromium,
# which it installs from Debian when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SCRIPT=view_screenshots
. scripts/lib.sh
if ! command -v chromium >/dev/null 2>&1; then
  install_packages "the screenshots" chromium
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
.venv/bin/zodizadive-write-battles -q -n 4 -s 1 -o "$work/battles.data"
.venv/bin/zodizadive-view "$work/battles.data" --record 2 -o "$work/battle.html"
shot() {  # WIDTH HEIGHT OUT
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking --hide-scrollbars \
    --user-data-dir="$work/profile" --window-size="$1,$2" --screenshot="$3" \
    "file://$work/battle.html#turn=49" 2>/dev/null
}
shot 1280 900 docs/view-laptop.png
shot 390 1500 docs/view-phone.png
