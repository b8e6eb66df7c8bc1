#!/usr/bin/env bash
# Installs what is missing, builds everything (the program, the tests, the
# fuzz targets and the benchmarks), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
