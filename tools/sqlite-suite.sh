#!/usr/bin/env bash
# Runs a selection of the database engine's own TCL test suite twice: with the
# engine's plain testfixture (the control) and with a testfixture in which
# every connection goes through the page codec with a key
# (tools/sqlite-suite/). Every case must pass in both, apart from the cases
# tools/sqlite-suite/expected-differences.txt lists with their reasons.
#
#   tools/sqlite-suite.sh [BUILD-DIR]   (default build/default)
#
# The testfixture is built from Debian's source package of the installed
# engine, once per source version, into
#   $DRAV_SQLITE_SUITE_CACHE/testfixture-<version>-r<recipe>/
# (default /var/cache/drav-sqlite-suite): the source, the harness's objects
# and the plain testfixture. The codec testfixture links those objects with
# the page codec of BUILD-DIR's static library and goes into
# BUILD-DIR/sqlite-suite/, with the logs of the run. Test files run in
# parallel (DRAV_JOBS, default the number of processors); run as root, they
# run as "nobody", since some cases test file permissions.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/default}" 2>/dev/null && pwd || echo "${1:-$here/build/default}")
cache_root=${DRAV_SQLITE_SUITE_CACHE:-/var/cache/drav-sqlite-suite}
jobs=${DRAV_JOBS:-$(nproc)}
suite=$here/tools/sqlite-suite
recipe=1

# The selection: test files of the source's test/ folder.
selection=(
  'crash*.test' 'ioerr*.test' rollbackfault.test 'pagerfault*.test'
  pager1.test pager2.test pager3.test journal1.test journal2.test journal3.test
  'savepoint*.test' 'trans*.test' 'rollback*.test'
  'vacuum*.test' 'incrvacuum*.test' 'attach*.test' 'tempdb*.test'
)

# shellcheck source=tools/debian-source.sh
. "$here/tools/debian-source.sh"
export DEBIAN_SOURCE_STATE=$cache_root/apt

# ---- the harness ------------------------------------------------------------------

# A variable of the engine's makefile in folder $1.
make_var() {
  make -s -C "$1" -f Makefile -f - print <<EOF
print: ; @echo '\$($2)'
EOF
}

# The engine's test harness without its start (tclsqlite.c), compiled as
# its makefile compiles testfixture but one object per source, in parallel;
# then the plain testfixture from them. Also tclsqlite.c a second time, with
# the codec's start (CodecTestfixture.cpp) in place of the harness's own.
build_harness() {
  local top=$1 src=$1/src obj=$1/obj
  mkdir -p "$obj" "$top/build"
  (cd "$top/build" && "$src/configure" --with-tcl=/usr/lib/tcl8.6 >/dev/null &&
    make -j "$jobs" sqlite3.c sqlite3.h >/dev/null)
  local tcc temp_store flags sources
  tcc=$(make_var "$top/build" TCC)
  temp_store=$(make_var "$top/build" TEMP_STORE)
  flags=$(make_var "$top/build" TESTFIXTURE_FLAGS)
  sources=$(make_var "$top/build" TESTFIXTURE_SRC)
  echo "$(make_var "$top/build" LIBTCL) $(make_var "$top/build" TLIBS)" >"$top/libs"
  local compile="cd '$top/build' && $tcc -DSQLITE_NO_SYNC=1 $temp_store $flags -w"
  local n=0 s
  for s in $sources; do
    n=$((n + 1))
    case $s in
    */tclsqlite.c)
      echo "$compile -c $s -o '$obj/../tclsqlite-plain.o'"
      echo "${compile/sqlite3TestInit/dravCodecTestInit} -c $s -o '$obj/../tclsqlite-codec.o'"
      ;;
    *) echo "$compile -c $s -o '$obj/$n-$(basename "$s" .c).o'" ;;
    esac
  done | xargs -d '\n' -P "$jobs" -I{} sh -c '{}'
  # shellcheck disable=SC2046
  gcc -o "$top/testfixture" "$obj"/*.o "$top/tclsqlite-plain.o" $(cat "$top/libs")
}

# Run by debian_source_cached in the unpacked source: the source (the test
# scripts are read from it) and the harness go into $dest.
build_testfixture() {
  echo "sqlite-suite: building the engine's testfixture $version"
  mkdir -p "$dest"
  cp -a . "$dest/src"
  build_harness "$dest"
}

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
debian_source_cached "$cache_root" testfixture sqlite3 "$(debian_source_version libsqlite3-dev)" "$recipe" \
  build_testfixture
top=$debian_source_dest
exec 9>&-

# ---- the codec testfixture ---------------------------------------------------------------

if [ ! -f "$build/CMakeCache.txt" ]; then
  [ "$build" = "$here/build/default" ] || { echo "sqlite-suite: $build is not configured" >&2; exit 2; }
  (cd "$here" && cmake --preset default >/dev/null)
fi
cmake --build "$build" --target dravabp_static -j "$jobs" >/dev/null
library=$build/dravabp/libdravabp_static.a
out=$build/sqlite-suite
mkdir -p "$out"
# The start is compiled against the harness's sqlite3.h, the library against
# the installed one: the same version, since the source is the installed
# engine's. Warnings are errors here as in the rest of our code.
g++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$top/build" -isystem /usr/include/tcl8.6 -I"$here" \
  -c "$suite/CodecTestfixture.cpp" -o "$out/CodecTestfixture.o"
# shellcheck disable=SC2046
g++ -o "$out/testfixture" "$out/CodecTestfixture.o" "$top/tclsqlite-codec.o" "$top/obj"/*.o "$library" \
  $(cat "$top/libs") -lcrypto -lpthread
# One engine in the process: the harness's, not the system's library too.
if ldd "$out/testfixture" | grep -q libsqlite3; then
  echo "sqlite-suite: the codec testfixture links a second engine" >&2
  exit 1
fi
cp "$suite/codec-harness.tcl" "$out/"

# ---- the run ---------------------------------------------------------------------------

# Where the test files run: one folder each, per testfixture. As root, the
# folders belong to "nobody", who runs the tests; when nobody may not reach
# the build folder (a checkout in root's home), the codec testfixture and
# the runs go to a folder in /tmp for the run, and the logs come back after.
as_user=
if [ "$(id -u)" = 0 ]; then
  as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
fixture=$out/testfixture
runs=$out/runs
stage=
# shellcheck disable=SC2086
if [ -n "$as_user" ] && ! $as_user test -x "$fixture" -a -r "$out/codec-harness.tcl" -a -w /tmp; then
  stage=$(mktemp -d /tmp/drav-sqlite-suite.XXXXXX)
  cp "$fixture" "$out/codec-harness.tcl" "$stage/"
  chmod 755 "$stage"
  fixture=$stage/testfixture
  [ ! -d "$runs" ] || cp -r "$runs" "$stage/"
  runs=$stage/runs
fi
# The files that took longest in the run before start first.
declare -A took=()
for f in "$runs"/*/*/seconds; do
  [ -f "$f" ] && took[${f#"$runs"/}]=$(cat "$f")
done
rm -rf "$runs"
mkdir -p "$runs/plain" "$runs/codec"
files=()
# DRAV_SQLITE_SUITE_FILES: a few of the selection's files instead of all.
[ -z "${DRAV_SQLITE_SUITE_FILES:-}" ] || read -r -a selection <<<"$DRAV_SQLITE_SUITE_FILES"
for pattern in "${selection[@]}"; do
  for f in "$top/src/test/"$pattern; do
    [ -f "$f" ] && files+=("$(basename "$f")")
  done
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
for file in "${files[@]}"; do
  mkdir -p "$runs/plain/$file" "$runs/codec/$file"
done
[ -z "$as_user" ] || chown -R nobody:nogroup "$runs"

# Runs test file $2 with testfixture $1 in folder $3; the log ends with the
# harness's summary, "seconds" holds the time it took.
run_one() {
  local start=$SECONDS
  # shellcheck disable=SC2086
  (cd "$3" && timeout 900 $as_user "$1" "$top/src/test/$2" >log 2>&1) || true
  echo $((SECONDS - start)) >"$3/seconds"
}
export -f run_one
export top as_user
start=$SECONDS
for file in "${files[@]}"; do
  echo "${took[codec/$file/seconds]:-0} $fixture $file $runs/codec/$file"
  echo "${took[plain/$file/seconds]:-0} $top/testfixture $file $runs/plain/$file"
done | sort -s -k1,1nr | cut -d' ' -f2- | xargs -r -P "$jobs" -L 1 bash -c 'run_one "$@"' _
elapsed=$((SECONDS - start))

# ---- the verdict ---------------------------------------------------------------------------

status=0
python3 "$suite/verdict.py" --runs "$runs" --expected "$suite/expected-differences.txt" \
  --seconds "$elapsed" "${files[@]}" || status=$?
if [ -n "$stage" ]; then
  rm -rf "$out/runs"
  cp -r "$runs" "$out/runs"
  rm -rf "$stage"
fi
exit "$status"
