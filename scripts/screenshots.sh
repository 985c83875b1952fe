#!/usr/bin/env bash
# Builds the screenshot tool and saves a PNG of every page and of the main
# dialogs, in each of the four interface languages, into build/screenshots/.
# The window opens on Qt's offscreen platform: no display is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/shots -DCMAKE_BUILD_TYPE=Release -DTAMERIX_TESTS=OFF -DTAMERIX_SCREENSHOTS=ON
cmake --build build/shots -j "$jobs" --target tamerix_screenshots
rm -rf build/screenshots
QT_QPA_PLATFORM=offscreen build/shots/tools/tamerix_screenshots build/screenshots
echo "Screenshots are in build/screenshots/."
