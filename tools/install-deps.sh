#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3 libjsoncpp-dev
  libhidapi-dev umockdev libumockdev-dev libdbus-1-dev dbus
  libssl-dev python3-cryptography libsqlcipher-dev
  libxml2-utils bzip2 locales
  clang libclang-rt-dev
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
