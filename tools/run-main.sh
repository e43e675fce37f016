#!/usr/bin/env bash
# Main job: installs what is missing, builds the native preset, starts the
# simulated recorder on a pseudo-terminal and drives it through the library
# as a host would (open, read the system information, program a recording,
# read it out into a record file, print its summary).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
bin=build/default/tools
work=$(mktemp -d)
"$bin/abphost-json/abpsim-day" --log "$work/requests.log" >"$work/tty" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/tty" ] && break
  sleep 0.05
done
tty=$(head -n 1 "$work/tty")
[ -n "$tty" ] || { echo "the simulated recorder did not start" >&2; exit 1; }
port=40
echo "simulated recorder on $tty as port $port"
export DRAVABP_COMPORTS="$port=$tty"
status=0
"$bin/abphost-json/abphost-json" --port "$port" --out "$work" || status=$?
echo "requests the recorder received:"
sed 's/^/  /' "$work/requests.log"
exit "$status"
