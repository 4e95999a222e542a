#!/bin/sh
# Pictures of the audit views in a real X window under xvfb-run: the audit dock's plan, preflight and result pages,
# the move dialog's three steps and the history dock, in light and dark.
#   tools/audit_views_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_audit built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app/audit/test_app_audit" --gtest_filter='AuditViewsScreenshotTest.*' || true
ls "$out"
