#!/usr/bin/env bash
# Runs one Windows program under wine in a wine prefix made for this run
# alone, so that it neither shares a prefix with another wine program nor
# meets a prefix that is still being set up. The wine server and the
# prefix's boot get their standard streams on /dev/null: a server that
# inherits CTest's output pipe keeps CTest waiting.
set -euo pipefail
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/drav-wine-run.XXXXXX")
export WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
wine "$@" </dev/null
