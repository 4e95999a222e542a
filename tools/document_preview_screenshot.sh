#!/bin/sh
# Pictures of a Markdown document page and of the preview views in a real X window under xvfb-run, in the light
# and the dark look:
#   tools/document_preview_screenshot.sh BUILD_DIR OUT_DIR
# Each look is its own process: the web engine reads the look once, when it starts.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for look in light dark; do
    ZELVO_SCREENSHOT_DIR="$out" ZELVO_SCREENSHOT_APPEARANCE=$look QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/app/preview/test_app_preview" \
        --gtest_filter='DocumentPageScreenshot.*:PreviewViewsScreenshot.*'
    ls "$out"/*_$look.png
done
