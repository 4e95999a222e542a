#!/bin/sh
# Shows the canvas view in a real X window under xvfb-run and keeps the picture:
#   tools/canvas_view_screenshot.sh BUILD_DIR OUT_DIR
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
# The X client libraries keep one allocation for the process lifetime; a sanitizer build must not fail on it.
ZELVO_SCREENSHOT_DIR=$(cd "$out" && pwd) QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    xvfb-run -a "$build/tests/kit/canvas_view/test_kit_canvas_view" --gtest_filter='CanvasViewWindowTest.*'
echo "$out/canvas_view.png"
