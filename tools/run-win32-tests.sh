#!/usr/bin/env bash
# The Windows form: cross-builds the win32 preset (DravABPDevice.dll and the
# test programs) and runs its tests under wine in a wine prefix made for this
# run alone. The tests through wine's COM mapping need the native simulators
# of the default preset (build it first, as tools/run-tests.sh does).
#
# Wine runs with LC_ALL=zh_CN.UTF-8, so the ANSI code page is 936. The wine
# server and the prefix's boot are started with their standard streams on
# /dev/null: a server that inherits CTest's output pipe keeps CTest waiting.
# Wine 8 now and then crashes a program at its exit, after its tests have
# passed, when several start at once (tools/wine-exit-race.c): each test
# program (also the one behind wine's COM mapping) runs through
# tools/wine-test.py, which runs it once more in that case alone; any other
# failure fails at once.
#
# The run has a display of its own (xvfb-run): Pexolin.dll makes its hidden
# helper window when it is loaded, and wine makes no window, and so loads no
# such DLL, without one.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DRAV_WINE_DISPLAY:-}" ]; then
  DRAV_WINE_DISPLAY=1 exec xvfb-run -a bash "$0" "$@"
fi
jobs=${DRAV_JOBS:-$(nproc)}
# The cross-built libraries' prefix as this tree wants it (a second run
# finds every package in the cache and only lays the prefix anew); the
# toolchain file takes it from the cache cross-deps.sh filled.
bash tools/cross-deps.sh
export DRAV_MINGW_PREFIX=${DRAV_MINGW_PREFIX:-${DRAV_MINGW_CACHE:-/var/cache/drav-mingw/i686}/prefix}
cmake --preset win32
cmake --build --preset win32 -j "$jobs"

export LC_ALL=zh_CN.UTF-8
source tools/wine-prefix.sh drav-wine
ctest --preset win32 -j "$jobs"
