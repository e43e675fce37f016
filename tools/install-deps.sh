#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev sqlite3 libjsoncpp-dev
  libhidapi-dev umockdev libumockdev-dev libdbus-1-dev dbus libusb-1.0-0-dev
  libssl-dev python3-cryptography libsqlcipher-dev
  libxml2-utils bzip2 lbzip2 locales
  libbz2-dev libtinyxml-dev
  libgtk-3-dev xvfb xauth
  clang libclang-rt-dev
  # The 32-bit Windows build: mingw-w64 (posix threads), wine with its 32-bit
  # part, and what tools/cross-deps.sh needs to build from Debian's sources.
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 tcl dpkg-dev
)
# wine32 comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests under wine run with LC_ALL=zh_CN.UTF-8 (ANSI code page 936).
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi

# Third-party libraries of the Windows build, cached outside the checkout.
bash "$(dirname "$0")/cross-deps.sh"
