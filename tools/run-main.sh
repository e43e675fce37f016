#!/usr/bin/env bash
# Main job: installs what is missing, builds the native preset, starts the
# simulated recorder on a pseudo-terminal and drives it through the library
# as a host would (open, read the system information, program a recording,
# read it out into a record file, print its summary). The record file stays
# in out/ of the checkout (RUN_MAIN_OUT names another folder); its path and a
# query of it with the sqlite3 shell are printed at the end.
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
out=${RUN_MAIN_OUT:-$PWD/out}
mkdir -p "$out"
"$bin/abphost-json/abphost-json" --port "$port" --out "$out" | tee "$work/host.log" || status=$?
echo "requests the recorder received:"
sed 's/^/  /' "$work/requests.log"
file=$(sed -n 's/.*"FileName" : "\([^"]*\)".*/\1/p' "$work/host.log" | head -n 1)
if [ "$status" -eq 0 ] && [ -n "$file" ] && [ -f "$out/$file" ]; then
  echo "record file: $out/$file"
  echo "sqlite3 query of it (measurements, first and last measurement time, mean systolic/diastolic):"
  sqlite3 -header -column "$out/$file" \
    "select count(*) as measurements, datetime(min(MeasureTime), 'unixepoch') as first, \
            datetime(max(MeasureTime), 'unixepoch') as last, round(avg(SBP), 1) as sbp, \
            round(avg(DBP), 1) as dbp from DravABPResult"
fi
exit "$status"
