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
# A desktop screen of 1920 x 1080, so that every dialog shows at the size it
# asks for (the offscreen platform's own screen is 800 x 800, which bounds them).
cat > build/shots/screens.json <<'JSON'
{"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]}
JSON
QT_QPA_PLATFORM="offscreen:configfile=$PWD/build/shots/screens.json" build/shots/tools/tamerix_screenshots build/screenshots
echo "Screenshots are in build/screenshots/."
