#!/usr/bin/env bash
# Sets everything up and starts Parcelwright. Usage: ./run.sh [file]
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/bin/parcelwright "$@"
