#!/usr/bin/env bash
# Installs every Debian package that building and testing Tavrelin needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libjpeg62-turbo-dev zlib1g-dev libdeflate-dev libsqlite3-dev libcurl4-openssl-dev ca-certificates
  fonts-croscore
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libtiff-dev libgif-dev libspng-dev libstb-dev
  python3-aiosmtpd xvfb xauth xdotool openbox wmctrl x11-utils
  imagemagick libtiff-tools netpbm giflib-tools gifsicle python3-pil libjpeg-turbo-progs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
