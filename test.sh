#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite: the release build (the one ./run.sh
# and the package use, hardened, warnings as errors), then the engine,
# the command line and the readers of outside files (version block, settings, language files,
# strict UTF-8) again under AddressSanitizer and UndefinedBehaviorSanitizer. The sanitizer build
# leaves the windows out, which keeps it short.
set -euo pipefail
cd "$(dirname "$0")"
# The tests' Node packages (DuckDB, the reader of partition folders) go into the release build's
# folder; the sanitizer build reads them there too, and neither may pass without them.
PW_BUILD_DIR="$PWD/build-test" scripts/install-deps.sh test
export PW_REQUIRE_DUCKDB=1
jobs=$(nproc)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=ON -DPW_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPW_BUILD_TESTS=ON -DPW_WERROR=ON \
      -DPW_PARTS=parsers -DPW_SANITIZE=ON -DPW_NODE_DIR="$PWD/build-test/node" >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")
