#!/bin/sh
# Pictures of the outline dock and of a flow block's and a calendar block's details in a real X window under
# xvfb-run, in light and dark.
#   tools/outline_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_outline built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app/outline/test_app_outline" --gtest_filter='OutlineScreenshotTest.*' || true
ls "$out"
