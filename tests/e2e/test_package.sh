#!/usr/bin/env bash
# The Debian package made from this build: what it carries, and that Debian's own checkers
# accept it. Argument 1: the binary (its build folder holds the package configuration).
set -u
bin=$(realpath "$1")
build=$(dirname "$bin")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/out/ledgemeter_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

# The control fields: computed library dependencies plus the font, the section.
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libcairo2*) ;; *) fail "Depends lacks the libraries the binary links: $depends" ;; esac
case "$depends" in *fonts-inter*) ;; *) fail "Depends lacks fonts-inter: $depends" ;; esac
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section: $(dpkg-deb -f "$deb" Section)"

# What it unpacks to.
dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/ledgemeter usr/share/applications/org.ledgemeter.LedgeMeter.desktop \
         usr/share/metainfo/org.ledgemeter.LedgeMeter.metainfo.xml \
         usr/share/man/man1/ledgemeter.1.gz usr/share/man/de/man1/ledgemeter.1.gz \
         usr/share/icons/hicolor/scalable/apps/ledgemeter.svg \
         usr/share/icons/hicolor/scalable/apps/ledgemeter-symbolic.svg \
         usr/share/ledgemeter/screenshot.png usr/share/doc/ledgemeter/copyright; do
  [ -f "$root/$f" ] || fail "missing $f"
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ledgemeter" --version 2>&1) ||
  fail "the packaged binary's --version: exit $?"
case "$version" in "ledgemeter "[0-9]*) ;; *) fail "--version printed '$version'" ;; esac
file "$root/usr/share/ledgemeter/screenshot.png" | grep -q "1120 x 258" ||
  fail "screenshot: $(file "$root/usr/share/ledgemeter/screenshot.png")"

desktop=$root/usr/share/applications/org.ledgemeter.LedgeMeter.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Window lists find the entry by the class the program's windows carry, the dialogs' too.
grep -qx 'StartupWMClass=Ledge Meter' "$desktop" || fail "StartupWMClass: $(grep StartupWMClass "$desktop")"
grep -qx 'License: Expat' "$root/usr/share/doc/ledgemeter/copyright" ||
  fail "the copyright file grants no MIT (Expat) licence"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ledgemeter.LedgeMeter.metainfo.xml" \
  >"$work/as.log" 2>&1 || { cat "$work/as.log"; fail "appstreamcli validate"; }
for page in man1 de/man1; do
  gz=$root/usr/share/man/$page/ledgemeter.1.gz
  warnings=$(zcat "$gz" | groff -ww -z -man -Kutf8 2>&1)
  [ -z "$warnings" ] || fail "the manual page $page: $warnings"
  man -l "$gz" 2>/dev/null | grep -q -- "--set-notch" || fail "man -l does not render $page"
done
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/de/man1/ledgemeter.1.gz" 2>/dev/null | grep -q BESCHREIBUNG ||
  fail "the German manual page has no BESCHREIBUNG"

# Lintian's errors fail the package, and so does any hardening tag (a binary built without
# the distribution's fortify, stack protector, RELRO or BIND_NOW flags); every other tag,
# pedantic ones included, is printed for a reader.
lintian --fail-on error --allow-root --no-tag-display-limit --display-info --pedantic "$deb" \
  >"$work/lintian.log" 2>&1 || fail "lintian: $(grep '^E:' "$work/lintian.log")"
grep -E '^[EWIP]:' "$work/lintian.log" || true
if grep -qE '^[EWIP]: .* hardening-' "$work/lintian.log"; then
  fail "lintian hardening tags: $(grep -E '^[EWIP]: .* hardening-' "$work/lintian.log")"
fi

[ "$failures" -eq 0 ] && echo "package ok" || exit 1
