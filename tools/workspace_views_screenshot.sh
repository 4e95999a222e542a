#!/bin/sh
# Pictures of the space settings panel and the space list rows in a real X window under xvfb-run, light and dark.
#   tools/workspace_views_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_workspace built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app/workspace/test_app_workspace" --gtest_filter='WorkspaceViewsScreenshotTest.*' || true
ls "$out"
