#!/usr/bin/env bash
# Installs the Windows form from a build folder into a temporary prefix and
# takes it as Windows host developers do:
#   - the DLLs and host tools are stripped, their debug files are beside
#     them and named, with their CRC, by each one's .gnu_debuglink;
#   - the .def files, both import libraries and the headers are in;
#   - a C host built with mingw-w64 against the import libraries X.dll.a
#     (not the DLLs) runs under wine beside the installed DLLs;
#   - a host built for the Visual C++ target with clang and lld-link against
#     the installed X.lib, without a C runtime, runs there too.
#   install-test.sh BUILD_DIR SOURCE_DIR CC OBJDUMP CLANG LLD_LINK LLVM_DLLTOOL PYTHON
set -euo pipefail
build=$1
src=$2
cc=$3
objdump_program=$4
clang=$5
lld_link=$6
dlltool=$7
python=$8
here=$src/tests/win32install
# objdump's own texts, which are read below, untranslated (the tests under
# wine run in zh_CN.UTF-8).
objdump() { LC_ALL=C "$objdump_program" "$@"; }

# shellcheck source=/dev/null
source "$src/tools/wine-prefix.sh" drav-wine-install
work=$(mktemp -d)
trap 'drav_wine_cleanup; rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
ok() { echo "ok   $*"; }

for file in include/DravABPDevice.h include/DravBsl.h include/Pexolin.h \
  lib/DravABPDevice.def lib/Pexolin.def lib/DravABPDevice.dll.a lib/Pexolin.dll.a \
  lib/DravABPDevice.lib lib/Pexolin.lib; do
  if [ -f "$prefix/$file" ]; then ok "installed $file"; else fail "no $file"; fi
done

# Stripped: no debug sections and no symbol table; the debug file holds the
# debug information, and .gnu_debuglink its name and CRC-32.
for binary in DravABPDevice.dll Pexolin.dll abphost-json.exe holterflag.exe; do
  file=$prefix/bin/$binary
  if [ ! -f "$file" ]; then
    fail "no bin/$binary"
    continue
  fi
  sections=$(objdump -h "$file")
  if grep -q ' \.debug_' <<<"$sections"; then
    fail "bin/$binary holds debug sections"
  elif ! grep -q 'no symbols' <<<"$(objdump -t "$file")"; then
    fail "bin/$binary keeps its symbol table"
  else
    ok "bin/$binary is stripped ($(stat -c %s "$file") bytes)"
  fi
  if ! grep -q ' \.debug_info' <<<"$(objdump -h "$file.debug" 2>/dev/null)"; then
    fail "bin/$binary.debug holds no debug information"
  fi
  if "$python" -c '
import sys, zlib
# objdump -s: " ADDRESS" then four groups of 8 hex digits (35 columns).
raw = b"".join(bytes.fromhex(line.split(" ", 2)[2][:35].replace(" ", ""))
               for line in sys.stdin if line.startswith(" ") and len(line.split(" ", 2)) == 3)
name = raw.split(b"\0", 1)[0]
crc = int.from_bytes(raw[(len(name) + 4) // 4 * 4:][:4], "little")
debug = sys.argv[1]
sys.exit(0 if name == debug.rsplit("/", 1)[-1].encode() and crc == zlib.crc32(open(debug, "rb").read()) else 1)
' "$file.debug" <<<"$(objdump -s -j .gnu_debuglink "$file")"; then
    ok "bin/$binary links bin/$binary.debug with its CRC"
  else
    fail "bin/$binary has no .gnu_debuglink to bin/$binary.debug with its CRC"
  fi
done

# The application folder as a host ships it: its program beside the DLLs.
app=$work/app
mkdir -p "$app"
cp "$prefix/bin/DravABPDevice.dll" "$prefix/bin/Pexolin.dll" "$app/"
imports() { objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]'; }
run_host() {
  local name=$1 exe=$2 status=0 list
  list=$(imports "$exe")
  for dll in dravabpdevice.dll pexolin.dll; do
    grep -qx "$dll" <<<"$list" || fail "$name does not import $dll"
  done
  wine "$exe" </dev/null >"$work/$name.txt" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    ok "$name ran under wine: $(tr -d '\r' <"$work/$name.txt")"
  else
    fail "$name exited with $status under wine:"
    sed 's/^/  /' "$work/$name.txt"
  fi
}

# mingw-w64: the import libraries, named as files so that no DLL is taken.
"$cc" -Wall -Wextra -Werror -O2 -I"$prefix/include" "$here/host.c" \
  "$prefix/lib/DravABPDevice.dll.a" "$prefix/lib/Pexolin.dll.a" -o "$app/host-mingw.exe"
run_host "mingw host" "$app/host-mingw.exe"

# Visual C++ target: clang's own headers and no C runtime; kernel32.lib made
# from a .def the way the build makes the DLLs' .lib files.
"$dlltool" -m i386 -k -d "$here/kernel32.def" -l "$work/kernel32.lib"
"$clang" --target=i686-pc-windows-msvc -ffreestanding -fno-builtin -Wall -Wextra -Werror -O2 \
  -I"$here/msvc-include" -I"$prefix/include" -c "$here/msvc_host.c" -o "$work/msvc_host.obj"
"$lld_link" /nologo /nodefaultlib /entry:mainCRTStartup /subsystem:console /machine:x86 \
  "$work/msvc_host.obj" "$prefix/lib/DravABPDevice.lib" "$prefix/lib/Pexolin.lib" "$work/kernel32.lib" \
  /out:"$app/host-msvc.exe"
run_host "Visual C++ host" "$app/host-msvc.exe"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
