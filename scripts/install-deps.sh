#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, only those missing.
# Usage: scripts/install-deps.sh [run|test|package|screenshots|fuzz]
set -euo pipefail
mode=${1:-test}

# Workbooks (.xls, .xlsx) are read through LibreOffice Calc, started headless, and packages are
# written as workbooks with libxlsxwriter (the tests make their workbooks with it too).
# Qt's own translations let the file and folder choosers speak the desktop's language.
pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n
      fonts-dejavu-core libcurl4-openssl-dev ca-certificates libreoffice-calc-nogui
      libisal-dev zlib1g-dev libzstd-dev  # gzip (ISA-L's igzip, zlib's higher levels), zstd
      libxlsxwriter-dev  # workbook packages (and the tests' workbooks)
      libssl-dev)  # the digest that names LibreOffice's socket
if [ "$mode" != run ]; then
  pkgs+=(libgtest-dev libgmock-dev libbenchmark-dev)
  pkgs+=(python3 openssl)  # the reference web service and its test certificate
  pkgs+=(gzip zstd)  # compressed fixtures, and the peers of the benchmarks
fi
if [ "$mode" = test ] || [ "$mode" = package ]; then
  # The Debian package: dpkg-shlibdeps computes its dependencies from the binaries.
  pkgs+=(dpkg-dev)
fi
if [ "$mode" = test ]; then
  # The install checks: the desktop's and AppStream's validators, man to render the manual
  # pages, objcopy, lintian for the package.
  pkgs+=(desktop-file-utils appstream man-db binutils lintian)
fi
if [ "$mode" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev libfuzzer-14-dev)
fi
if [ "$mode" = screenshots ]; then
  pkgs+=(xvfb xauth openbox)  # a virtual X display and a window manager for real windows
fi

# The read-back test of partition folders needs Node.js and npm (Debian's, where none is there).
if [ "$mode" = test ] && ! command -v npm >/dev/null; then
  pkgs+=(npm)
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The read-back test of partition folders reads them with DuckDB, which the npm package ships:
# installed into the build tree (PW_BUILD_DIR, default build/), never globally.
if [ "$mode" = test ]; then
  node_dir="${PW_BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}/node"
  if [ ! -d "$node_dir/node_modules/@duckdb/node-api" ]; then
    echo "Installing @duckdb/node-api into $node_dir" >&2
    mkdir -p "$node_dir"
    npm install --prefix "$node_dir" --no-save --no-audit --no-fund --loglevel=error \
      @duckdb/node-api@2.0.0-r.1 >/dev/null
  fi
fi

