#!/bin/sh
# Pictures of the shelf panel in a real X window under xvfb-run, in light and dark: the panel 14 points from the
# right edge with a group and loose files, the empty hint, and the drop highlight; each as the whole screen and as the
# panel alone.
#   tools/shelf_panel_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_shelf built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app_shelf/test_app_shelf" --gtest_filter='ShelfPanelScreenshotTest.*' || true
ls "$out"
