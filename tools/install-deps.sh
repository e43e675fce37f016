#!/usr/bin/env bash
# Installs the Debian packages of the named lists in tools/packages/ that are
# missing (as root):
#   main   the native build and the main job
#   tests  the native tests, the sanitizer build, the fuzz targets
#   win32  the Windows form: mingw-w64, wine, the cross-build's tools
# With no name, all three. The Windows form's third-party libraries are
# cross-built by tools/cross-deps.sh, which tools/run-win32-tests.sh runs.
#   install-deps.sh [main] [tests] [win32]
set -euo pipefail
lists_dir=$(cd "$(dirname "$0")" && pwd)/packages
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=(main tests win32)
packages=()
for list in "${lists[@]}"; do
  [ -f "$lists_dir/$list.txt" ] || { echo "install-deps: no package list '$list' in $lists_dir" >&2; exit 2; }
  mapfile -t -O "${#packages[@]}" packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$lists_dir/$list.txt")
done
windows=false
for list in "${lists[@]}"; do
  [ "$list" = win32 ] && windows=true
done

# wine32 comes from the i386 architecture.
if $windows && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests under wine run with LC_ALL=zh_CN.UTF-8 (ANSI code page 936).
if $windows && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
