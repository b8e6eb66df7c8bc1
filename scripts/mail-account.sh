#!/usr/bin/env bash
# Writes the default SMTP account that Tavrelin's mail client sends through:
#
#   scripts/mail-account.sh --name NAME --address ADDRESS --server HOST
#                           [--port PORT] [--timeout SECONDS] [--display-name TEXT] [--starttls]
#
# Builds the command that writes it (tavrelin-mail-account) when needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" tavrelin-mail-account >/dev/null
exec "$root/build/mapi/tavrelin-mail-account" "$@"
