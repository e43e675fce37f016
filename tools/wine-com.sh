#!/usr/bin/env bash
# Serves a simulated recorder (a Linux program that prints its tty path on
# its first line) on a pseudo-terminal, maps that tty to COM<N> in the wine
# prefix ($WINEPREFIX/dosdevices/comN) and runs a Windows program under wine
# with DRAV_WINE_COM=N. The link and the recorder are gone afterwards.
#
# usage: wine-com.sh N RECORDER [ARGS...] -- PROGRAM [ARGS...]
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: wine-com.sh N RECORDER [ARGS...] -- PROGRAM [ARGS...]" >&2; exit 2; }
port=$1
shift
recorder=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  recorder+=("$1")
  shift
done
[ $# -gt 1 ] || { echo "wine-com.sh: no program after --" >&2; exit 2; }
shift
prefix=${WINEPREFIX:-$HOME/.wine}
link=$prefix/dosdevices/com$port
work=$(mktemp -d)
"${recorder[@]}" >"$work/tty" 2>"$work/recorder.log" </dev/null &
pid=$!
cleanup() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f "$link"
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$work/tty" ] && break
  sleep 0.05
done
tty=$(head -n 1 "$work/tty")
[ -n "$tty" ] || { echo "wine-com.sh: the recorder did not start" >&2; cat "$work/recorder.log" >&2; exit 1; }
ln -sfn "$tty" "$link"
status=0
# Through the rerun rule of the test programs (wine's crash at exit).
DRAV_WINE_COM=$port python3 "$(dirname "$0")/wine-test.py" wine "$@" || status=$?
exit "$status"
