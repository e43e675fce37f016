#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs every test in
# four forms: native (followed by the database engine's own test suite,
# plain and through the page codec), native with ASan and UBSan, native with
# ThreadSanitizer, and the 32-bit Windows DLLs under wine; then runs the fuzz
# targets. Prints the time each step took before the fuzz targets run,
# whose summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."
timings=()
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%-10s %5d s' "$name" $((SECONDS - start)))")
}
jobs=$(nproc)
native() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}
step install-deps bash tools/install-deps.sh
step default native default
step sqlite-suite bash tools/sqlite-suite.sh build/default
step asan native asan
step tsan native tsan
step win32 bash tools/run-win32-tests.sh
echo "time per step:"
printf '  %s\n' "${timings[@]}"
bash tools/run-fuzz.sh
