#!/usr/bin/env bash
# Stages the install (DESTDIR, prefix /usr, stripped as a package is) and checks it as a desktop
# and a package would: the exact layout, the menu entry and AppStream validators, the manual
# pages, the staged parcelwright-split from its installed place, and that --help, the manual page
# and the bash completion name the same options.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR DESKTOP_ID VERSION_TEXT
set -euo pipefail
build=$1 source=$2 work=$3 id=$4 version=$5
stage=$work/stage
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >"$work/install.log"

# The layout, exactly: a file installed by mistake shows up as well as a missing one.
expected=(
  usr/bin/parcelwright
  usr/bin/parcelwright-split
  usr/lib/parcelwright/parcelwright
  usr/lib/parcelwright/license.txt
  usr/share/applications/$id.desktop
  usr/share/bash-completion/completions/parcelwright-split
  usr/share/doc/parcelwright/changelog.gz
  usr/share/doc/parcelwright/copyright
  usr/share/icons/hicolor/scalable/apps/$id.svg
  usr/share/man/man1/parcelwright-split.1.gz
  usr/share/man/man1/parcelwright.1.gz
  usr/share/metainfo/$id.metainfo.xml
)
for language in "$source"/resources/Languages/*; do
  expected+=("usr/lib/parcelwright/Languages/$(basename "$language")")
done
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "installed files differ from the expected layout (< expected, > installed)"

[ "$(readlink "$stage/usr/bin/parcelwright")" = ../lib/parcelwright/parcelwright ] ||
  fail "usr/bin/parcelwright is not a relative link to the program"
for program in usr/lib/parcelwright/parcelwright usr/bin/parcelwright-split; do
  [ -x "$stage/$program" ] || fail "$program is not executable"
done
cmp -s "$source/LICENSE" "$stage/usr/lib/parcelwright/license.txt" ||
  fail "license.txt is not the project's LICENSE"
grep -q '^License: Expat$' "$stage/usr/share/doc/parcelwright/copyright" ||
  fail "the copyright file names no licence"

# Each bitmap icon has the size its folder says (PNG: width and height at bytes 16 to 23).
for size in "${sizes[@]}"; do
  png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || continue
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# The validators the desktop uses: errors and warnings fail, hints do not.
desktop_report=$(desktop-file-validate "$stage/usr/share/applications/$id.desktop" 2>&1) ||
  fail "desktop-file-validate: $desktop_report"
if grep -E ': (error|warning):' <<<"$desktop_report"; then fail "desktop-file-validate complains"; fi
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }

# Manual pages render without a single warning.
for page in parcelwright parcelwright-split; do
  file=$stage/usr/share/man/man1/$page.1.gz
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$work/$page.txt" 2>"$work/$page.err" ||
    [ -s "$work/$page.err" ]; then
    cat "$work/$page.err" >&2
    fail "man -l $page.1.gz"
  fi
  grep -q '^NAME' "$work/$page.txt" || fail "$page.1 renders no NAME section"
done

# The staged command-line program, run from its installed place.
split=$stage/usr/bin/parcelwright-split
if version_out=$("$split" --version); then
  [ "$(head -n1 <<<"$version_out")" = "parcelwright-split (Parcelwright) $version" ] ||
    fail "--version says: $(head -n1 <<<"$version_out")"
  grep -q '^Copyright ' <<<"$version_out" || fail "--version has no copyright line"
else
  fail "parcelwright-split --version exited $?"
fi
help_out=$("$split" --help) || fail "parcelwright-split --help exited $?"

# One set of long options in --help, the manual page and the completion.
long_options() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
long_options <<<"$help_out" >"$work/help.options"
sed 's/\\-/-/g' "$source/resources/man/parcelwright-split.1.in" | long_options >"$work/man.options"
completion=$stage/usr/share/bash-completion/completions/parcelwright-split
bash -n "$completion" || fail "the bash completion is not valid bash"
long_options <"$completion" >"$work/completion.options"
for other in man completion; do
  diff "$work/help.options" "$work/$other.options" >&2 ||
    fail "options of --help (<) and of the $other (>) differ"
done

# The hardening every build carries (cmake/BuildFlags.cmake), read off the installed programs:
# position independent, read-only relocations bound at start, stack protector and fortified
# library calls in use. Stripped programs keep their dynamic symbols, which is where these are.
for program in usr/lib/parcelwright/parcelwright usr/bin/parcelwright-split; do
  elf=$stage/$program
  [ -f "$elf" ] || continue
  LC_ALL=C readelf -h "$elf" | grep -q 'Type:.*DYN' || fail "$program is not position independent"
  LC_ALL=C readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  LC_ALL=C readelf -dW "$elf" | grep -qE '\((FLAGS|FLAGS_1)\).*\bNOW\b' ||
    fail "$program does not bind its symbols at start (BIND_NOW)"
  symbols=$(LC_ALL=C readelf --dyn-syms -W "$elf")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE ' __[a-z0-9_]+_chk(@| |$)' <<<"$symbols" || fail "$program calls no fortified function"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the staged install is in $stage" >&2
  exit 1
fi
echo "install layout, validators, manual pages, hardening and parcelwright-split --version: fine"
