#!/usr/bin/env bash
# Installs the library from a build folder into a temporary prefix and builds
# a small C host against it, once with pkg-config and once with CMake's
# find_package; both hosts must run. Extra C flags (the sanitizer build's)
# come as the third argument.
#   install-test.sh BUILD_DIR HOST_SOURCE_DIR [CFLAGS]
set -euo pipefail
build=$1
host=$2
cflags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component DravABPDevice >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
lib=$(find "$prefix" -name 'libDravABPDevice.so.1.*' -type f | head -n 1)
[ -n "$lib" ] || fail "no versioned shared library under $prefix"
libdir=$(dirname "$lib")
[ -L "$libdir/libDravABPDevice.so.1" ] && [ -L "$libdir/libDravABPDevice.so" ] || fail "soname links missing"
readelf -d "$lib" | grep -q 'SONAME.*\[libDravABPDevice\.so\.1\]' || fail "soname is not libDravABPDevice.so.1"
[ -f "$prefix/include/DravABPDevice.h" ] || fail "public header missing"
pc=$(find "$prefix" -name DravABPDevice.pc | head -n 1)
[ -n "$pc" ] || fail "pkg-config file missing"
[ -f "$libdir/cmake/DravABPDevice/DravABPDeviceConfig.cmake" ] || fail "CMake package config missing"

# pkg-config
export PKG_CONFIG_PATH=$(dirname "$pc")
# shellcheck disable=SC2046,SC2086
cc -Wall -Wextra -Werror $cflags "$host/host.c" $(pkg-config --cflags --libs DravABPDevice) \
  -Wl,-rpath,"$libdir" -o "$work/host-pkgconfig"
readelf -d "$work/host-pkgconfig" | grep -q 'NEEDED.*\[libDravABPDevice\.so\.1\]' || fail "host does not need the soname"
"$work/host-pkgconfig"

# find_package
cmake -S "$host" -B "$work/host-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/host-build" >/dev/null
"$work/host-build/host"
echo "install test: pkg-config and find_package hosts built and ran"
