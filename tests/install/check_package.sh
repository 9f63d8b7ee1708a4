#!/usr/bin/env bash
# Makes the Debian package from the built tree (no rebuild: CPack installs what is built) and
# checks its name, its dependencies as dpkg-shlibdeps computed them, and its contents.
# Usage: check_package.sh CPACK BUILD_DIR WORK_DIR PACKAGE_VERSION
set -euo pipefail
cpack=$1 build=$2 work=$3 version=$4
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb=$work/parcelwright_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$work" >&2; fail "no $(basename "$deb")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
# Computed from the binaries: Qt's widgets and the C++ run-time are linked, so they must be there.
depends_names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 libqt6svg6; do
  grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done
grep -q 'libreoffice-calc' <<<"$(field Recommends)" || fail "LibreOffice Calc is not recommended"
[ "$(field Package)" = parcelwright ] || fail "Package: $(field Package)"

# The programs, the menu entry and the manual pages are in the package under /usr, and the
# installed programs keep their version blocks.
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/parcelwright ./usr/bin/parcelwright-split ./usr/lib/parcelwright/parcelwright \
  ./usr/lib/parcelwright/license.txt ./usr/share/applications/ ./usr/share/man/man1/parcelwright.1.gz; do
  grep -qF " $path" <<<"$contents" || fail "the package lacks $path"
done
grep -qF ' ./usr/local' <<<"$contents" && fail "the package installs under /usr/local"
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/parcelwright-split" --version >/dev/null || fail "the packaged parcelwright-split --version fails"

# Debian's own checks: errors and warnings fail (running as root is only a notice).
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian"
fi

# Its hardening tags are informational, so they are asked for by name.
lintian -I --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro \
  "$deb" >"$work/hardening.log" 2>&1 || true
if grep -q 'hardening-' "$work/hardening.log"; then
  cat "$work/hardening.log" >&2
  fail "lintian finds the programs unhardened"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the package is $deb" >&2
  exit 1
fi
echo "$(basename "$deb"): Depends: $depends"
