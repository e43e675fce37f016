# shellcheck shell=bash
# Debian's source packages for the scripts that build from them, with apt
# kept to a private state so the machine's own configuration stays as it is.
# Sourced by a bash script under set -e; set DEBIAN_SOURCE_STATE to the folder
# of the private state first. The caller serialises runs that share that
# folder and a cache.
#
#   debian_source_entries [LIST [PARTS]]
#       prints the deb-src entries (deb822) of the machine's apt sources:
#       the same URIs, suites and components, read from the one-line
#       sources.list and the deb822 .sources files (default: apt's own
#       Dir::Etc::sourcelist and Dir::Etc::sourceparts).
#   debian_source_apt ARGS...         apt-get on the private lists.
#   debian_source_prepare             writes the private list from the
#       machine's sources and fetches its indexes, unless they are current.
#   debian_source_refresh             fetches the private indexes anew.
#   debian_source_version BINPKG      source version of the installed BINPKG
#       (of apt's candidate when it is not installed).
#   debian_source_has SRCPKG VERSION  whether the private lists hold it.
#   debian_source_newest SRCPKG       newest version the private lists hold.
#   debian_source_unpack SRCPKG VERSION DIR
#       downloads exactly that version into DIR and unpacks it to DIR/src,
#       refreshing the lists once when they lack it; fails without it.
#   debian_source_cached CACHE NAME SRCPKG VERSION RECIPE FUNCTION
#       the version-keyed cache: unless CACHE/NAME-VERSION-rRECIPE is
#       complete, unpacks the source and runs FUNCTION in it with $dest (the
#       folder to fill) and $version set. When the archive no longer has
#       VERSION, the newest one it has is built and keyed by its own
#       version. Sets debian_source_dest and debian_source_built to the
#       folder and the version it holds.

_debian_source_opts() {
  local state=${DEBIAN_SOURCE_STATE:?DEBIAN_SOURCE_STATE names the private apt state}
  printf '%s\n' -o "Dir::Etc::SourceList=$state/sources.list" -o "Dir::Etc::SourceParts=$state/sources.list.d" \
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
}

debian_source_apt() {
  local opts
  mapfile -t opts < <(_debian_source_opts)
  # As root, apt would fetch as the user _apt, who cannot write a private
  # work folder (mktemp's mode 0700); it fetches as root without that detour.
  [ "$(id -u)" -eq 0 ] && opts+=(-o APT::Sandbox::User=root)
  apt-get -q "${opts[@]}" "$@"
}

_debian_source_cache_query() {
  local opts
  mapfile -t opts < <(_debian_source_opts)
  apt-cache "${opts[@]}" "$@"
}

# One-line entries ("deb [options] URI suite components...") and deb822
# stanzas both become deb822 stanzas of type deb-src, so that a Signed-By
# holding a key of its own comes across whole. Disabled stanzas, cdrom
# entries and options other than the key and trust are dropped; repeats
# (a deb and a deb-src line of the same archive) are printed once.
# shellcheck disable=SC2016 # awk programs
_debian_source_oneline='
  { sub(/#.*/, "") }
  $1 != "deb" && $1 != "deb-src" { next }
  {
    i = 2; signed = ""; trusted = ""
    if ($i ~ /^\[/) {
      opts = ""
      for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
      gsub(/[][]/, " ", opts)
      n = split(opts, o, " ")
      for (k = 1; k <= n; k++) {
        if (o[k] ~ /^signed-by=/) signed = substr(o[k], 11)
        if (o[k] ~ /^trusted=/) trusted = substr(o[k], 9)
      }
    }
    uri = $i; suite = $(i + 1); comps = ""
    for (k = i + 2; k <= NF; k++) comps = comps (comps == "" ? "" : " ") $k
    if (uri == "" || suite == "" || uri ~ /^cdrom:/) next
    s = "Types: deb-src\nURIs: " uri "\nSuites: " suite
    if (comps != "") s = s "\nComponents: " comps
    if (signed != "") s = s "\nSigned-By: " signed
    if (trusted != "") s = s "\nTrusted: " trusted
    print s "\n"
  }'
# shellcheck disable=SC2016
_debian_source_deb822='
  function flush(   s, k) {
    if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" && uris != "" && uris !~ /^cdrom:/ && suites != "") {
      s = "Types: deb-src\nURIs: " uris "\nSuites: " suites
      if (comps != "") s = s "\nComponents: " comps
      if (signed != "") s = s "\nSigned-By:" signed
      if (trusted != "") s = s "\nTrusted: " trusted
      print s "\n"
    }
    types = uris = suites = comps = signed = trusted = enabled = field = ""
  }
  /^#/ { next }
  /^[ \t]*$/ { flush(); next }
  /^[ \t]/ { if (field == "signed-by") signed = signed "\n" $0; next }
  {
    field = tolower(substr($0, 1, index($0, ":") - 1))
    value = substr($0, index($0, ":") + 1)
    if (field == "signed-by") { signed = value; next }
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    if (field == "types") types = value
    else if (field == "uris") uris = value
    else if (field == "suites") suites = value
    else if (field == "components") comps = value
    else if (field == "trusted") trusted = value
    else if (field == "enabled") enabled = tolower(value)
  }
  END { flush() }'

# shellcheck disable=SC2120 # the arguments are for tests
debian_source_entries() {
  local list=${1-} parts=${2-} file
  if [ $# -eq 0 ]; then
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  fi
  {
    if [ -n "$list" ] && [ -f "$list" ]; then
      case $list in
        *.sources) awk "$_debian_source_deb822" "$list" ;;
        *) awk "$_debian_source_oneline" "$list" ;;
      esac
    fi
    if [ -n "$parts" ] && [ -d "$parts" ]; then
      for file in "$parts"/*.list; do
        if [ -f "$file" ]; then awk "$_debian_source_oneline" "$file"; fi
      done
      for file in "$parts"/*.sources; do
        if [ -f "$file" ]; then awk "$_debian_source_deb822" "$file"; fi
      done
    fi
  } | awk 'BEGIN { RS = ""; ORS = "\n\n" } !seen[$0]++'
}

debian_source_refresh() {
  debian_source_apt update -qq
}

debian_source_prepare() {
  local state=${DEBIAN_SOURCE_STATE:?DEBIAN_SOURCE_STATE names the private apt state}
  local entries
  # shellcheck disable=SC2119
  entries=$(debian_source_entries)
  [ -n "$entries" ] || { echo "debian-source: the machine's apt sources name no archive" >&2; return 1; }
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d" || return
  : >"$state/sources.list" || return
  if [ -f "$state/ready" ] && [ "$entries" = "$(cat "$state/sources.list.d/debian-source.sources" 2>/dev/null)" ]; then
    return 0
  fi
  rm -f "$state/ready"
  printf '%s\n' "$entries" >"$state/sources.list.d/debian-source.sources" || return
  debian_source_refresh || return
  touch "$state/ready"
}

debian_source_version() {
  local binpkg=$1 version
  version=$(dpkg-query -W -f='${source:Version}' "$binpkg" 2>/dev/null || true)
  if [ -z "$version" ]; then
    # A binary-only rebuild (+bN) has the source version of the one before.
    version=$(apt-cache policy "$binpkg" | awk '/Candidate:/ && $2 != "(none)" {print $2}' | sed 's/+b[0-9]*$//')
  fi
  [ -n "$version" ] || { echo "debian-source: no version of $binpkg" >&2; return 1; }
  printf '%s\n' "$version"
}

debian_source_has() {
  _debian_source_cache_query showsrc --only-source "$1" 2>/dev/null | grep -qx "Version: $2"
}

debian_source_newest() {
  _debian_source_cache_query showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ {print $2}' |
    sort -V | tail -n 1 | grep .
}

debian_source_unpack() {
  local srcpkg=$1 version=$2 dir=$3
  debian_source_prepare || return
  if ! debian_source_has "$srcpkg" "$version"; then
    debian_source_refresh
    debian_source_has "$srcpkg" "$version" || return 1
  fi
  (cd "$dir" && debian_source_apt source --download-only "$srcpkg=$version" >/dev/null &&
    dpkg-source --no-check -x ./*.dsc src >/dev/null)
}

debian_source_cached() {
  local cache=$1 name=$2 srcpkg=$3 want=$4 recipe=$5 build=$6
  local work status=0
  debian_source_dest=$cache/$name-$want-r$recipe
  debian_source_built=$want
  [ -f "$debian_source_dest.complete" ] && return 0
  work=$(mktemp -d)
  if ! debian_source_unpack "$srcpkg" "$want" "$work"; then
    debian_source_built=$(debian_source_newest "$srcpkg") ||
      { echo "debian-source: the archive has no source of $srcpkg" >&2; rm -rf "$work"; return 1; }
    echo "debian-source: $srcpkg $want is no longer in the archive; building $debian_source_built" >&2
    debian_source_dest=$cache/$name-$debian_source_built-r$recipe
    if [ -f "$debian_source_dest.complete" ]; then
      rm -rf "$work"
      return 0
    fi
    debian_source_unpack "$srcpkg" "$debian_source_built" "$work" || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    rm -rf "$debian_source_dest" "$debian_source_dest.complete"
    # Not in a || list: the build function keeps the caller's errexit.
    (
      cd "$work/src" || exit
      dest=$debian_source_dest version=$debian_source_built "$build"
    )
    status=$?
  fi
  rm -rf "$work"
  [ "$status" -eq 0 ] || return "$status"
  touch "$debian_source_dest.complete"
}
