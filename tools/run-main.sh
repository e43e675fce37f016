#!/usr/bin/env bash
# Main job: installs what is missing of its package list
# (tools/packages/main.txt), builds its programs (the main preset, without
# the tests), starts the simulated recorder on a pseudo-terminal and drives
# it through the library as a host would (open, read the system
# information, program a recording, read it out into a record file, print
# its summary), then does the same for the simulated Holter recorder
# (initialise, read into a data file, check the file with bzip2, md5sum and
# xmllint). The record file stays in
# out/ of the checkout (RUN_MAIN_OUT names another folder); its path and a
# query of it with the sqlite3 shell are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh main
cmake --preset main
cmake --build --preset main -j "$(nproc)"
bin=build/main/tools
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

# The Holter road: the simulated Holter recorder in-process, the dialogs
# answered by the headless backend unless a display is there.
echo "Holter road:"
holter="$work/holter"
mkdir -p "$holter"
gtk=()
[ -n "${DISPLAY:-}" ] && gtk=(--gtk)
"$bin/holterhost/holterhost" --out "$holter" "${gtk[@]}" || status=$?
echo "log lines:"
sed 's/^/  /' "$bin/holterhost/Logs/Pexolin.log" 2>/dev/null || echo "  (none)"
tail -c +1901 "$holter/record.kmx" >"$holter/body.bz2"
if bzip2 -t "$holter/body.bz2" && bzip2 -dc "$holter/body.bz2" | cmp -s - "$holter/payload.bin"; then
  echo "body: one bzip2 stream (bzip2 -t), equal to the payload the recorder sent"
else
  echo "body: not the recorder's payload in one bzip2 stream" >&2
  status=1
fi
stamp=$(od -An -tx1 -j1884 -N16 "$holter/record.kmx" | tr -d ' \n')
digest=$(md5sum <"$holter/body.bz2" | cut -d' ' -f1)
echo "md5 of the body: $digest, stamp: $stamp"
[ "$stamp" = "$digest" ] || status=1
xmllint --noout "$holter/patient.xml" "$holter/device.xml" && echo "xmllint: both XML files well formed" || status=1
cat "$holter/patient.xml" "$holter/device.xml"
exit "$status"
