#!/usr/bin/env bash
# The main job under wine: the Windows host program abphost-json.exe loads
# DravABPDevice.dll and reads a programmed day out of the simulated recorder
# (the Linux program abpsim-day) through wine's COM mapping; the record file
# it writes is then checked with the Linux sqlite3 shell.
#
# usage: wine-main.sh ABPSIM-DAY ABPHOST-JSON.EXE [COM-NUMBER]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine-main.sh ABPSIM-DAY ABPHOST-JSON.EXE [COM-NUMBER]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
sim=$1
host=$2
port=${3:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
out=$(winepath -w "$work/out" 2>/dev/null)
bash "$here/wine-com.sh" "$port" "$sim" --log "$work/requests.log" -- "$host" --port "$port" --out "$out" \
  >"$work/host.txt" 2>&1 || { cat "$work/host.txt"; echo "abphost-json failed under wine" >&2; exit 1; }
cat "$work/host.txt"
zpk=$(find "$work/out" -name '*.zpk' | head -n 1)
[ -n "$zpk" ] || { echo "no record file was written" >&2; exit 1; }
check() {
  local what=$1 sql=$2 want=$3 got
  got=$(sqlite3 -batch "$zpk" "$sql")
  if [ "$got" != "$want" ]; then
    echo "record file: $what is '$got', not '$want'" >&2
    exit 1
  fi
  echo "record file: $what: $got"
}
check "integrity" "pragma integrity_check" "ok"
# the eleven tables of a new file: the summary read it without writing
check "tables" "select count(*) from sqlite_master where type='table'" "11"
rows=$(sqlite3 -batch "$zpk" "select count(*) from DravABPResult")
[ "$rows" -gt 0 ] || { echo "record file: no measurement rows" >&2; exit 1; }
echo "record file: $rows measurements in $(basename "$zpk")"
check "patient" "select hex(PatientName) from DravPatientTable" "E78E8BE88AB3"
