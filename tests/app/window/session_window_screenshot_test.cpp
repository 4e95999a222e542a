// Pictures of the session window: the empty state, then an open space with groups, blocks, notices and CJK names,
// in light and dark. With ZELVO_SESSION_WINDOW_DB naming a prepared database (tools/session_window_screenshot.sh)
// its first space is shown; otherwise a small space made here. With ZELVO_SCREENSHOT_DIR set the pictures are kept
// there, else under the test's build folder.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/notice_stack.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/store/session_store.h"
#include "tests/app/window/session_window_screenshot_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"

#include <QImage>

namespace zelvo::test {
namespace {

using SessionWindowScreenshotTest = SessionWindowScreenshotFixture;

TEST_F(SessionWindowScreenshotTest, EmptyStateAndOpenSpaceInLightAndDark)
{
    const QString space = screenshotSpace();

    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        model.open.reset();
        SessionWindow window(model);
        window.resize(1280, 800);
        window.show();
        const QImage empty = shoot(window, QStringLiteral("session_window_empty_") + look);

        model.open = open(space);
        window.refresh();
        ViewRequestsTesting::setExternalImportError(model.open->viewRequests(), QStringLiteral("无法导入“年度报告.pdf”：文件已被移走"));
        CoordinatorFields::setCanvasUndoHint(*model.open, QStringLiteral("已撤销：移动 3 张卡片"));
        const QImage opened = shoot(window, QStringLiteral("session_window_space_") + look);

        ASSERT_NE(window.canvasArea(), nullptr);
        EXPECT_FALSE(window.canvasArea()->noticeStack()->cards().isEmpty());
        EXPECT_FALSE(window.canvasArea()->host()->canvasView()->attachedCardIds().isEmpty());
        EXPECT_NE(empty, opened);
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
