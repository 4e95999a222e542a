#!/bin/sh
# Pictures of the control island (collapsed, and searching with hits) and of the zoom island in light and dark, and of
# the main window's top edge (capsule, notices, rail with its flyout) at a narrow and a wide window, in a real X window
# under xvfb-run.
#   tools/chrome_islands_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_chrome built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a \
    "$build/tests/app/chrome/test_app_chrome" --gtest_filter='IslandsScreenshot*:*TopEdgeScreenshot*'
ls "$out"
