#!/bin/sh
# The end-to-end check of a drag from another X client reaching the shelf's global drag monitor, in a real X server
# under xvfb-run (the test is skipped without X11).
#   tools/shelf_xdnd_check.sh [BUILD_DIR]      (default build/test; needs test_app_shelf built)
set -eu
build=${1:-build/test}
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app_shelf/test_app_shelf" --gtest_filter='ShelfXdndDragTest.*'
