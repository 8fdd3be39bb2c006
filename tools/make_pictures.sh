#!/usr/bin/env bash
# Regenerates the README pictures: docs/frame.png, and docs/sampling.csv with
# docs/sampling.png (a thread sweep of the sampler benchmark, which takes all
# cores for about a minute: run it on a quiet machine). With --frame-only the
# sweep is skipped and the plot is redrawn from the committed CSV.
# Needs the module installed (scripts/setup.sh) and rsvg-convert, which it
# installs from Debian (librsvg2-bin, fonts-dejavu-core) when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

SCRIPT=make_pictures
. scripts/lib.sh
if ! command -v rsvg-convert >/dev/null 2>&1 || ! fc-list 2>/dev/null | grep -q "DejaVu Sans"; then
  install_packages "the PNG step" librsvg2-bin fonts-dejavu-core
fi

PY=.venv/bin/python
"$PY" tools/render_frame.py --out docs/frame.png
if [ "${1:-}" != "--frame-only" ]; then
  "$PY" bench/bench_sample.py --sweep auto --repeats 7 \
    --note "shared with other jobs" --csv docs/sampling.csv
fi
"$PY" tools/plot_sampling.py --csv docs/sampling.csv --out docs/sampling.png
