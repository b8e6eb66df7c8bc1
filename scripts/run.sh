#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests, fuzz targets
# or benchmarks), and starts it in the folder this script was run from:
#
#   cd ~/Pictures && path/to/scripts/run.sh
set -euo pipefail
if [ $# -gt 0 ]; then
  echo "usage: cd FOLDER && $0   (Tavrelin opens the folder it is started in; it takes no arguments)" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" tavrelin
exec "$root/build/application/tavrelin"
