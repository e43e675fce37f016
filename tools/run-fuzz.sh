#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a short fixed
# time, all in parallel. FUZZ_SECONDS sets the time per target (default 30).
# The library's own console lines (standard output) are not kept.
# A target that finds a crash fails the run; its input is kept under
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
list=build/fuzz/fuzzers.txt
grep -q "|" "$list" 2>/dev/null || { echo "no fuzz targets"; exit 0; }
pids=()
names=()
while IFS='|' read -r target corpus args; do
  [ -n "$target" ] || continue
  bin=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz target $target was not built" >&2; exit 1; }
  work=build/fuzz/findings/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus/" 2>/dev/null || true
  # shellcheck disable=SC2086 # the target's own arguments, split at blanks
  ( cd "$work" && "$OLDPWD/$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -close_fd_mask=1 -print_final_stats=1 corpus ${args:-} >log.txt 2>&1 ) &
  pids+=($!)
  names+=("$target")
done <"$list"
failed=0
passed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -m1 'stat::number_of_executed_units' "build/fuzz/findings/${names[$i]}/log.txt" | awk '{print $2}')
    echo "fuzz ${names[$i]}: ${runs:-?} executions, nothing found"
    passed=$((passed + 1))
  else
    echo "fuzz ${names[$i]}: FAILED, see build/fuzz/findings/${names[$i]}/log.txt" >&2
    tail -n 40 "build/fuzz/findings/${names[$i]}/log.txt" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
