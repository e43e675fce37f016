#!/usr/bin/env bash
# Builds the fuzz preset and runs every libFuzzer target for a short fixed
# time. FUZZ_SECONDS sets that time (default 30): the run takes it whatever
# the machine, and each target gets an equal share of what the machine can
# fuzz in it, the whole time when there are slots enough for all.
# Slots: one a core, and no more than the available memory holds at each
# target's memory limit (libFuzzer's -rss_limit_mb, FUZZ_RSS_MB, default
# 1536); FUZZ_JOBS sets their number instead. When there are fewer slots
# than targets, the shares are laid slot after slot, a share that does not
# fit the rest of one going on at the start of the next: a target then runs
# twice on the same corpus, never twice at once.
# The library's own console lines (standard output) are not kept.
# A target that finds a crash fails the run; its input is kept under
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
rss_mb=${FUZZ_RSS_MB:-1536}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
list=build/fuzz/fuzzers.txt
grep -q "|" "$list" 2>/dev/null || { echo "no fuzz targets"; exit 0; }
names=()
bins=()
extras=()
while IFS='|' read -r target corpus args; do
  [ -n "$target" ] || continue
  bin=$(find build/fuzz -type f -name "$target" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz target $target was not built" >&2; exit 1; }
  work=build/fuzz/findings/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work/corpus/" 2>/dev/null || true
  names+=("$target")
  bins+=("$PWD/$bin")
  extras+=("${args:-}")
done <"$list"

# Slots and shares.
targets=${#names[@]}
if [ -n "${FUZZ_JOBS:-}" ]; then
  slots=$FUZZ_JOBS
else
  cores=$(nproc)
  memory_mb=$(awk '/^MemAvailable:/ {print int($2 / 1024)}' /proc/meminfo)
  slots=$((memory_mb / rss_mb))
  [ "$slots" -le "$cores" ] || slots=$cores
  echo "fuzz: $cores cores, $memory_mb MB available, $rss_mb MB a target"
fi
[ "$slots" -le "$targets" ] || slots=$targets
[ "$slots" -ge 1 ] || slots=1
share=$((seconds * slots / targets))
[ "$share" -ge 1 ] || share=1
echo "fuzz: $targets targets in $slots slots, $share s each"

# Each slot's runs, "target:seconds" in order, filled slot after slot.
plan=()
slot=0
used=0
for i in "${!names[@]}"; do
  left=$share
  while [ "$left" -gt 0 ]; do
    take=$((seconds - used))
    [ "$take" -le "$left" ] || take=$left
    plan[slot]="${plan[slot]:-} $i:$take"
    used=$((used + take))
    left=$((left - take))
    if [ "$used" -ge "$seconds" ]; then
      slot=$((slot + 1))
      used=0
    fi
  done
done

# One run of a target on its corpus; a second run waits for the first (the
# lock) should the first run late. A run that fails leaves a mark.
fuzz_run() {
  local i=$1 time=$2 work=build/fuzz/findings/${names[$1]}
  # shellcheck disable=SC2086 # the target's own arguments, split at blanks
  (cd "$work" && flock .lock "${bins[$i]}" -max_total_time="$time" -rss_limit_mb="$rss_mb" -timeout=10 \
    -close_fd_mask=1 -print_final_stats=1 corpus ${extras[$i]} >>log.txt 2>&1) || touch "$work/failed"
}
pids=()
for runs in "${plan[@]}"; do
  (
    for run in $runs; do
      fuzz_run "${run%%:*}" "${run#*:}"
    done
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done

failed=0
passed=0
for i in "${!names[@]}"; do
  work=build/fuzz/findings/${names[$i]}
  if [ ! -e "$work/failed" ]; then
    runs=$(awk '/stat::number_of_executed_units/ {n += $2; seen = 1} END {if (seen) print n}' "$work/log.txt")
    echo "fuzz ${names[$i]}: ${runs:-?} executions, nothing found"
    passed=$((passed + 1))
  else
    echo "fuzz ${names[$i]}: FAILED, see $work/log.txt" >&2
    tail -n 40 "$work/log.txt" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
