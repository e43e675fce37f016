#!/usr/bin/env bash
# Cross-builds the third-party libraries of the 32-bit Windows build with
# mingw-w64 from Debian's own source packages, and gathers them in one prefix
# that the toolchain file (cmake/mingw-i686.cmake) searches.
#
# Each package is built once per source version into
#   $DRAV_MINGW_CACHE/<package>-<version>-r<recipe>/
# (default cache /var/cache/drav-mingw/i686); a later run finds it there and
# skips it. The version is the source version of the installed Debian
# package, fetched from the archives the machine's own apt sources name
# (tools/debian-source.sh); should the archive no longer have it, the
# newest it has is built, under its own version. The prefix
# $DRAV_MINGW_CACHE/prefix is then laid anew as links to the packages of
# this run.
#
# Adding a package: write a function build_<name> that installs into
# "$dest" from the unpacked source in the current folder, and add a line
# "<name> <binary package whose version keys it> <source package> <recipe>"
# to the list at the end. Raise <recipe> when the function changes, so that
# caches of the old build are not taken.
set -euo pipefail

cache=${DRAV_MINGW_CACHE:-/var/cache/drav-mingw/i686}
host=i686-w64-mingw32
jobs=${DRAV_JOBS:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$here/cmake/mingw-i686.cmake
cflags="-O2 -msse2 -mfpmath=sse -ffp-contract=off"
export DEBIAN_SOURCE_STATE=$cache/apt
# shellcheck source=tools/debian-source.sh
source "$here/tools/debian-source.sh"

cmake_cross() {
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cflags" \
    -DDRAV_MINGW_NO_PREFIX=ON "$@" >/dev/null
  cmake --build _build -j "$jobs" >/dev/null
  cmake --install _build >/dev/null
  rm -rf _build
}

# SQLite: the amalgamation from the source tree (needs tclsh), then the static
# library and the command-line shell.
build_sqlite3() {
  mkdir -p _amalgamation
  (cd _amalgamation && ../configure --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c shell.c >/dev/null)
  local defs="-DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_RTREE -DSQLITE_ENABLE_MATH_FUNCTIONS
    -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_DBSTAT_VTAB"
  mkdir -p "$dest/lib/pkgconfig" "$dest/include" "$dest/bin"
  # shellcheck disable=SC2086
  $host-gcc $cflags $defs -c _amalgamation/sqlite3.c -o _amalgamation/sqlite3.o
  $host-ar rcs "$dest/lib/libsqlite3.a" _amalgamation/sqlite3.o
  # The shell takes its arguments as wide text (wmain), so paths and SQL in
  # any language reach it whole; to a pipe it writes UTF-8.
  # shellcheck disable=SC2086
  $host-gcc $cflags $defs -DUNICODE -D_UNICODE -municode -static _amalgamation/shell.c _amalgamation/sqlite3.o \
    -o "$dest/bin/sqlite3.exe"
  cp _amalgamation/sqlite3.h _amalgamation/sqlite3ext.h "$dest/include/"
  cat >"$dest/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$dest
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

build_jsoncpp() {
  cmake_cross -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=ON
}

build_googletest() {
  cmake_cross -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

# bzip2: the library alone (the streams of the data file), as the static
# libbz2 that CMake's FindBZip2 looks for.
build_bzip2() {
  local objs=() src
  for src in blocksort huffman crctable randtable compress decompress bzlib; do
    # shellcheck disable=SC2086
    $host-gcc $cflags -D_FILE_OFFSET_BITS=64 -c "$src.c" -o "$src.o"
    objs+=("$src.o")
  done
  mkdir -p "$dest/lib" "$dest/include"
  $host-ar rcs "$dest/lib/libbz2.a" "${objs[@]}"
  cp bzlib.h "$dest/include/"
}

# TinyXML with Debian's patches (they turn on its STL interface in the
# header), as a static library with the pkg-config file Debian ships.
build_tinyxml() {
  local objs=() src
  for src in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    # shellcheck disable=SC2086
    $host-g++ $cflags -DTIXML_USE_STL -c "$src.cpp" -o "$src.o"
    objs+=("$src.o")
  done
  mkdir -p "$dest/lib/pkgconfig" "$dest/include"
  $host-ar rcs "$dest/lib/libtinyxml.a" "${objs[@]}"
  cp tinyxml.h tinystr.h "$dest/include/"
  cat >"$dest/lib/pkgconfig/tinyxml.pc" <<EOF
prefix=$dest
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: TinyXml
Description: simple, small, C++ XML parser
Version: $version
Libs: -L\${libdir} -ltinyxml
Cflags: -I\${includedir} -DTIXML_USE_STL
EOF
}

# Builds one package unless this version is in the cache already.
# Arguments: name, binary package whose installed source version keys the
# build, source package, recipe revision.
cross_package() {
  local name=$1 keypkg=$2 srcpkg=$3 recipe=$4 want
  want=$(debian_source_version "$keypkg")
  if [ ! -f "$cache/$name-$want-r$recipe.complete" ]; then
    echo "cross-deps: building $name $want for $host"
  fi
  debian_source_cached "$cache" "$name" "$srcpkg" "$want" "$recipe" "build_$name"
  built+=("$debian_source_dest")
}

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
built=()
cross_package sqlite3 libsqlite3-dev sqlite3 2
cross_package jsoncpp libjsoncpp-dev libjsoncpp 1
cross_package googletest googletest googletest 1
cross_package bzip2 libbz2-dev bzip2 1
cross_package tinyxml libtinyxml-dev tinyxml 1

# One prefix of links to the packages of this run.
rm -rf "$cache/prefix.new"
mkdir -p "$cache/prefix.new"
for dest in "${built[@]}"; do
  cp -as "$dest"/. "$cache/prefix.new/"
done
rm -rf "$cache/prefix"
mv "$cache/prefix.new" "$cache/prefix"
echo "cross-deps: prefix $cache/prefix"
