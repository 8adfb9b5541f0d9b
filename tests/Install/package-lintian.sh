#!/usr/bin/env bash
# Builds the Debian package from a finished build tree into a temporary folder and checks
# it as Debian would: lintian with no error or warning, the run-time dependencies that
# shared-library scanning cannot see, and stripped programs that still run.
# Usage: package-lintian.sh BUILD_DIR
set -euo pipefail

build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb')
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found: ${debs[*]:-none}"
deb=${debs[0]}

# lintian itself: every error and warning fails, none is overridden.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
if grep -E '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports errors or warnings"
fi

# Relations: the speech model is required, the helpers recommended or suggested.
field() { dpkg-deb -f "$deb" "$1"; }
has() { # has FIELD PACKAGE
  tr ',' '\n' <<<"$(field "$1")" | sed 's/^ *//;s/[ (].*//' | grep -qx "$2" \
    || fail "$1 lacks $2: $(field "$1")"
}
has Depends pocketsphinx-en-us
has Depends qt6-qpa-plugins
# Opened at the first capture, so no shared-library scan sees it.
has Depends "libavdevice$(pkg-config --modversion libavdevice | cut -d. -f1)"
# Linked by the media library alone, which Tandrel opens after its window shows.
has Depends "libavcodec$(pkg-config --modversion libavcodec | cut -d. -f1)"
has Depends "libavformat$(pkg-config --modversion libavformat | cut -d. -f1)"
has Recommends at-spi2-core
has Recommends git
# Without a colour emoji font the timeline's markers show as empty boxes.
has Recommends fonts-noto-color-emoji
has Suggests gh
[ -n "$(field Description | tail -n +2)" ] || fail "the description has no long part"
# The control text is plain text, as dpkg -I and apt show print it: no XML or HTML entity.
control=$(dpkg-deb -f "$deb")
entity='&(#[0-9]+|#x[0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);'
if grep -En "$entity" <<<"$control"; then fail "the control text holds markup entities"; fi
grep -q "extension's" <<<"$control" || fail "the description lost its apostrophe: $(field Description)"

# Contents: stripped programs, manual pages for both, copyright and changelog.
dpkg-deb -x "$deb" "$work/root"
for program in Tandrel tandrel-native-host; do
  bin="$work/root/usr/bin/$program"
  [ -x "$bin" ] || fail "$program is not installed in /usr/bin"
  if readelf -S "$bin" | grep -qE '\.(symtab|debug_info)'; then
    fail "$program is not stripped"
  fi
  page="$work/root/usr/share/man/man1/$program.1.gz"
  [ -f "$page" ] || fail "$program has no manual page"
  zcat "$page" | grep -q '^\.SH NAME' || fail "$program's manual page has no NAME section"
done
# The web companion's library, loaded by Tandrel at the companion's first opening.
web="$work/root/usr/lib/tandrel/plugins/libtandrel_web.so"
[ -f "$web" ] || fail "the web companion's library is not installed"
if readelf -S "$web" | grep -qE '\.(symtab|debug_info)'; then
  fail "the web companion's library is not stripped"
fi
# The media library, loaded by Tandrel after its window shows or at the first capture.
media="$work/root/usr/lib/tandrel/plugins/libtandrel_media.so"
[ -f "$media" ] || fail "the media library is not installed"
if readelf -S "$media" | grep -qE '\.(symtab|debug_info)'; then
  fail "the media library is not stripped"
fi
if readelf -d "$work/root/usr/bin/Tandrel" | grep -qE 'NEEDED.*\[lib(av|sw)'; then
  fail "Tandrel links FFmpeg itself instead of through the media library"
fi
[ -s "$work/root/usr/share/doc/tandrel/copyright" ] || fail "no copyright file"
zcat "$work/root/usr/share/doc/tandrel/changelog.gz" | head -1 \
  | grep -q "^tandrel ($(field Version))" || fail "the changelog does not name this version"
# The other plain-text files made from the same sources are plain too.
for file in "$work/root/usr/share/man/man1/"*.gz "$work/root/usr/share/doc/tandrel/"* \
  "$work/root/usr/share/applications/"*.desktop; do
  if zcat -f "$file" | grep -En "$entity"; then fail "$(basename "$file") holds markup entities"; fi
done

# The stripped native host still works: with no Tandrel running it tells the browser so in
# one native-messaging frame (4-byte length, then JSON) and exits 1.
mkdir -p "$work/home"
status=0
HOME="$work/home" "$work/root/usr/bin/tandrel-native-host" </dev/null >"$work/frame" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "the native host exited $status without Tandrel, not 1"
tail -c +5 "$work/frame" | grep -q "Tandrel is not running" \
  || fail "the native host did not tell the browser that Tandrel is not running"

echo "package $(basename "$deb") passes lintian"
