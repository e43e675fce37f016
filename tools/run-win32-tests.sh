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
# passed, when several start at once; the win32 test preset runs a failed
# test once more (repeat until-pass 2) so that such a crash does not fail
# the run, while a real failure fails twice.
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
# finds every package in the cache and only lays the prefix anew).
bash tools/cross-deps.sh
cmake --preset win32
cmake --build --preset win32 -j "$jobs"

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/drav-wine.XXXXXX")
export WINEDEBUG=-all WINEARCH=win32 LC_ALL=zh_CN.UTF-8
# No mono or gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
ctest --preset win32 -j "$jobs"
