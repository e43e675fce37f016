#!/usr/bin/env bash
# The deb-src entries tools/debian-source.sh derives from a machine's apt
# sources, over sample configurations in both of apt's formats: the
# one-line sources.list (with options, comments, a flat archive, a cdrom
# entry and a deb-src repeat of a deb line) and deb822 .sources files (with
# several suites, a disabled stanza, a key of its own in Signed-By, fields in
# another case). Files apt does not read are left out too. No network.
#   debian-source-test.sh SOURCE_DIR
set -euo pipefail
# shellcheck source=tools/debian-source.sh
source "$1/tools/debian-source.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED SOURCES_LIST SOURCES_PARTS
check() {
  local name=$1 expected=$2 list=$3 parts=$4 got
  got=$(debian_source_entries "$list" "$parts")
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

one=$work/one-line
mkdir -p "$one/parts"
cat >"$one/sources.list" <<'EOF'
# the machine's mirror
deb file:/srv/mirror/debian bookworm main contrib
deb-src file:/srv/mirror/debian bookworm main contrib
deb [arch=amd64 signed-by=/usr/share/keyrings/local.gpg] http://127.0.0.1:3142/debian bookworm-updates main   # proxy
deb [ trusted=yes ] file:/srv/flat ./
deb cdrom:[Debian 12]/ bookworm main
   deb   file:/srv/mirror/debian-security   bookworm-security   main
EOF
printf 'deb file:/srv/extra sid main\n' >"$one/parts/extra.list"
printf 'deb file:/srv/ignored sid main\n' >"$one/parts/extra.list.disabled"
check "one-line sources.list and a .list part" "Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main contrib

Types: deb-src
URIs: http://127.0.0.1:3142/debian
Suites: bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/local.gpg

Types: deb-src
URIs: file:/srv/flat
Suites: ./
Trusted: yes

Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: file:/srv/extra
Suites: sid
Components: main" "$one/sources.list" "$one/parts"

d822=$work/deb822
mkdir -p "$d822/parts"
cat >"$d822/parts/debian.sources" <<'EOF'
Types: deb
# a snapshot of the archive
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Architectures: amd64
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main

Types: deb
URIs: file:/srv/off
Suites: sid
Components: main
Enabled: no
EOF
cat >"$d822/parts/local.sources" <<'EOF'
types: deb
uris: http://127.0.0.1:3142/local
suites: stable
components: main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0000BYJKwYBBAHaRw8BAQdA
 -----END PGP PUBLIC KEY BLOCK-----
EOF
printf 'Types: deb\nURIs: file:/srv/ignored\nSuites: sid\nComponents: main\n' >"$d822/parts/old.sources.disabled"
check "deb822 .sources parts, no sources.list" "Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://127.0.0.1:3142/local
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZ0000BYJKwYBBAHaRw8BAQdA
 -----END PGP PUBLIC KEY BLOCK-----" "$d822/sources.list" "$d822/parts"

# Both formats at once: an archive named in both is entered once.
both=$work/both
mkdir -p "$both/parts"
printf 'deb file:/srv/mirror/debian-security bookworm-security main\n' >"$both/sources.list"
cp "$d822/parts/debian.sources" "$both/parts/"
printf 'Types: deb\nURIs: file:/srv/mirror/debian-security\nSuites: bookworm-security\nComponents: main\n' \
  >"$both/parts/security.sources"
check "both formats, an archive named twice" "Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "$both/sources.list" "$both/parts"

mkdir -p "$work/none/parts"
printf '# nothing but comments\n' >"$work/none/sources.list"
check "no archive" "" "$work/none/sources.list" "$work/none/parts"

# The private list apt reads back: apt itself parses the derived entries
# and lists the Sources indexes it would fetch (no fetch is made).
state=$work/state
mkdir -p "$state/lists/partial" "$state/sources.list.d"
: >"$state/sources.list"
{ debian_source_entries "$one/sources.list" "$one/parts"; echo; debian_source_entries "" "$d822/parts"; } \
  >"$state/sources.list.d/test.sources"
# shellcheck disable=SC2016 # apt's own field syntax
targets=$(DEBIAN_SOURCE_STATE=$state debian_source_apt indextargets --no-release-info 'Created-By: Sources' \
  --format '$(URI)' 2>&1 | sort -u)
for uri in file:/srv/mirror/debian/dists/bookworm/main/source/Sources \
  file:/srv/mirror/debian/dists/bookworm-updates/non-free-firmware/source/Sources \
  http://127.0.0.1:3142/debian/dists/bookworm-updates/main/source/Sources file:/srv/flat/./Sources \
  http://127.0.0.1:3142/local/dists/stable/main/source/Sources; do
  if grep -qxF "$uri" <<<"$targets"; then
    echo "ok   apt reads the source index $uri"
  else
    echo "FAIL apt does not read the source index $uri; it reads:"
    sed 's/^/  /' <<<"$targets"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
