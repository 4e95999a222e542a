// Pictures of the session window with the stack browse panel open beside a collapsed group, in light and dark. With
// ZELVO_SCREENSHOT_DIR set the pictures are kept there, else under the test's build folder.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/database/database.h"
#include "tests/app/window/session_window_screenshot_fixture.h"

#include <QImage>

namespace zelvo::test {
namespace {

using SessionWindowStackBrowseScreenshotTest = SessionWindowScreenshotFixture;

// The rows are built once and shown twice: a collapsed group holding fourteen cards of its own and
// a child group with one more card. Each pass opens the panel on that group, selects one item and
// takes the picture before checking the island and the panel's selection.
TEST_F(SessionWindowStackBrowseScreenshotTest, ThePanelBesideACollapsedGroupInLightAndDark)
{
    const QString stack = addGroup(sessionId, QStringLiteral("京都旅行 · 照片"), QRectF(140, 160, 300, 220));
    // Collapsing needs its own statement because addGroup has no argument for it. It is done
    // before open(), so the group is already a stack when the window first shows it.
    queue->write([&](Database &db) { db.execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {stack}); });
    for (int i = 0; i < 14; ++i)
        addCard(sessionId, addRef(sessionId, QStringLiteral("/files/京都/清水寺_%1.txt").arg(i)), 160 + 10 * i, 200,
                stack);
    const QString child = addGroup(sessionId, QStringLiteral("夜景"), QRectF(150, 170, 200, 150));
    queue->write([&](Database &db) { db.execute("UPDATE groups SET parent_id = ? WHERE id = ?", {stack, child}); });
    addCard(sessionId, addRef(sessionId, QStringLiteral("/files/京都/夜景.txt")), 160, 200, child);

    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        model.open = open(sessionId);
        SessionWindow window(model);
        window.resize(1280, 800);
        window.show();
        window.refresh();
        // shoot() settles too, but the panel is opened before the first picture, so the window has
        // to settle here.
        settle();
        ASSERT_NE(window.canvasArea(), nullptr);
        CanvasView *view = window.canvasArea()->host()->canvasView();
        view->stackBrowse().open(stack);
        ASSERT_TRUE(view->stackBrowse().isOpen());
        const QStringList ids = view->stackBrowse().panel()->items().isEmpty()
                                    ? QStringList()
                                    : QStringList{view->stackBrowse().panel()->items().at(1).id};
        // The selection is set through the canvas's port and not in the panel, so the later count
        // of 1 shows that the panel takes it over from the canvas.
        view->port()->setSelection(QSet<QString>(ids.begin(), ids.end()), true);
        shoot(window, QStringLiteral("session_window_stack_browse_") + (dark ? "dark" : "light"));
        EXPECT_FALSE(window.canvasArea()->island(CanvasArea::Island::StackBrowse)->isHidden());
        EXPECT_EQ(view->stackBrowse().panel()->selectedIds().size(), 1);
        // The model lets go of the space before the refresh, so the window returns to having none
        // before it is destroyed at the end of the pass.
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
