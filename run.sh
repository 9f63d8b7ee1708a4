#!/usr/bin/env bash
# Sets everything up and starts Parcelwright. Usage: ./run.sh [file]
set -euo pipefail
caller=$PWD
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
# A relative file argument means relative to where the user typed the command.
cd "$caller"
exec "$root/build/bin/parcelwright" "$@"
