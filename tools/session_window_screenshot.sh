#!/bin/sh
# Pictures of the session window in a real X window under xvfb-run: the empty state, then an open space with groups,
# a flow block, a calendar block, notices and CJK names, in light and dark (also under a menu bar, as in the
# application); then the menu bar and its menus, offscreen.
#   tools/session_window_screenshot.sh BUILD_DIR OUT_DIR
# BUILD_DIR needs kitctl, test_app_window and test_app_shell built. The data folder is made with kitctl in a
# temporary folder.
set -eu
build=${1:?build folder}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
kitctl="$build/tools/kitctl/kitctl"
tests="$build/tests/app/window/test_app_window"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT INT TERM
# Sanitizer builds: the X client libraries keep allocations for the process lifetime.
export ASAN_OPTIONS=detect_leaks=0

# Files with CJK names; empty files draw as type placeholders.
files="$data/素材"
mkdir -p "$files"
for name in 京都_清水寺.jpg 京都_伏见稻荷.jpg 京都_金阁寺.jpg 岚山竹林.jpg 会议纪要_三月.md 年度报告.pdf \
    预算表.xlsx 项目计划.txt 设计稿_v2.png 合同扫描件.pdf 旅行清单.txt readme.md 周会议程.md 季度回顾.pdf; do
    : >"$files/$name"
done

db="$data/db.sqlite"
made=$("$kitctl" space from-folder --db "$db" --cards "$files")
# The play script: two named groups, a flow block and a calendar block from the cards of the new space.
python3 - "$made" >"$data/script.json" <<'PY'
import json, sys
made = json.loads(sys.argv[1])
ids = {c["path"].rsplit("/", 1)[-1]: c["id"] for c in made["cards"]}
def pick(*names): return [ids[n] for n in names]
# Each set is first laid apart from the others: groups and blocks frame their cards where they lie.
sets = [(("京都_清水寺.jpg", "京都_伏见稻荷.jpg", "京都_金阁寺.jpg", "岚山竹林.jpg"), 0, 0),
        (("会议纪要_三月.md", "年度报告.pdf", "预算表.xlsx"), 1000, 0),
        (("项目计划.txt", "设计稿_v2.png", "合同扫描件.pdf"), 0, 500),
        (("周会议程.md", "季度回顾.pdf"), 1000, 500),
        (("旅行清单.txt", "readme.md"), 0, 1400)]
moves = [{"cardId": ids[name], "x": 100 + x + 220 * i, "y": 120 + y}
         for names, x, y in sets for i, name in enumerate(names)]
print(json.dumps([
    {"op": "applyCardMoves", "moves": moves},
    {"op": "moveCardsToNewGroup", "cards": pick("京都_清水寺.jpg", "京都_伏见稻荷.jpg", "京都_金阁寺.jpg", "岚山竹林.jpg"),
     "name": "京都旅行 · 照片"},
    {"op": "moveCardsToNewGroup", "cards": pick("会议纪要_三月.md", "年度报告.pdf", "预算表.xlsx"), "name": "工作文档"},
    {"op": "createBlock", "cards": pick("项目计划.txt", "设计稿_v2.png", "合同扫描件.pdf"), "kind": "flow"},
    {"op": "createBlock", "cards": pick("周会议程.md", "季度回顾.pdf"), "kind": "calendar"},
], ensure_ascii=False))
PY
space=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["id"])' "$made")
"$kitctl" session play --db "$db" --space "$space" <"$data/script.json" >"$data/play.log"

ZELVO_SESSION_WINDOW_DB="$db" ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_filter='SessionWindowScreenshotTest.*:SessionWindowCardPlacementTest.*'
ZELVO_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen \
    "$build/tests/app/shell/test_app_shell" --gtest_filter='MenuScreenshotTest.*'
ls "$out"/session_window_*.png "$out"/menu_*.png
