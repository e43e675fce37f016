# Sourced by the scripts that run Windows programs under wine: makes a wine
# prefix for this run alone (the first argument names its folder), removes it
# at exit, and boots it. The wine server and the prefix's boot get their
# standard streams on /dev/null: a server that inherits CTest's output pipe
# keeps CTest waiting.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/${1:-drav-wine}.XXXXXX")
export WINEDEBUG=-all WINEARCH=win32
# No mono or gecko installers: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
drav_wine_cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap drav_wine_cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot -i </dev/null >/dev/null 2>&1
