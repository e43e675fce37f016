#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3 libjsoncpp-dev
  libhidapi-dev umockdev libumockdev-dev libdbus-1-dev dbus libusb-1.0-0-dev
  libxml2-utils bzip2 locales
  libbz2-dev libtinyxml-dev
  libgtk-3-dev xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
