#!/usr/bin/env bash
# Saves PNG pictures of the windows in known states into screenshots/, rendered on a virtual X
# display under a plain window manager (so that captions show in title bars): at scale 1
# (96 DPI) in screenshots/x1 and at scale 2 (high DPI) in screenshots/x2; German ones in de/.
# Usage: scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots

cmake -S . -B build-screenshots -DCMAKE_BUILD_TYPE=Release -DPW_BUILD_TESTS=ON >/dev/null
cmake --build build-screenshots --target app_tests -j"$(nproc)"

rm -rf screenshots
for scale in 1 2; do
  # The window tests' program has a hidden mode that opens the windows and grabs them.
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
    xvfb-run -a -s "-screen 0 $((1280 * scale))x$((800 * scale))x24" \
    sh -c 'openbox --sm-disable & wm=$!
           build-screenshots/bin/app_tests --screenshot "$0"; rc=$?
           kill $wm; exit $rc' "screenshots/x$scale"
done
