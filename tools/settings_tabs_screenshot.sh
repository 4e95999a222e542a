#!/bin/sh
# Pictures of the settings window's About and tool dock tabs, and of the AI tab with and without a relay, in a real X
# window under xvfb-run, light and dark.
#   tools/settings_tabs_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs test_app_settings built.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/app/settings/test_app_settings" \
    --gtest_filter='SettingsTabsScreenshot.*:LicensesWindowScreenshot.*:ModelSettingsViewTest.Screenshots' || true
ls "$out"
