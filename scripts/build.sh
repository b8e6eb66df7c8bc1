#!/usr/bin/env bash
# Configures (once) and builds Tavrelin in build/, in parallel on all cores.
#
#   scripts/build.sh [TARGET...] [-DOPTION=VALUE...]
#
# Without targets it builds everything: the program, the tests, the fuzz
# targets and the benchmarks. -D options are used when build/ is configured.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
options=()
for argument in "$@"; do
  case "$argument" in
    -D*) options+=("$argument") ;;
    *) targets+=(--target "$argument") ;;
  esac
done
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build build --parallel "$(nproc)" "${targets[@]}"
