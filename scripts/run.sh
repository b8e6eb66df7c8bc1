#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tavrelin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -x build/application/tavrelin ]; then
  exec build/application/tavrelin "$@"
fi
echo "Built; the program's windows are not part of this build yet."
