// Pictures of the session window with a group the coordinator selected (as a reveal or a search does), in light and
// dark. With ZELVO_SESSION_WINDOW_DB naming a prepared database its first space and that space's first group are
// shown; otherwise a small space made here. With ZELVO_SCREENSHOT_DIR set the pictures are kept there, else under
// the test's build folder.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/store/session_store.h"
#include "tests/app/window/session_window_screenshot_fixture.h"

#include <QImage>

namespace zelvo::test {
namespace {

using SessionWindowGroupSelectionScreenshotTest = SessionWindowScreenshotFixture;

TEST_F(SessionWindowGroupSelectionScreenshotTest, ASelectedGroupInLightAndDark)
{
    const QString space = screenshotSpace();

    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        model.open = open(space);
        SessionWindow window(model);
        window.resize(1280, 800);
        window.show();
        window.refresh();
        const QImage plain = shoot(window, QStringLiteral("session_window_no_group_selected_") + look);

        const QList<GroupRecord> &groups = model.open->publisher().snapshot().groups;
        ASSERT_FALSE(groups.isEmpty());
        const QString group = groups.first().id;
        model.open->selection().adoptGroupSelection(group);
        const QImage selected = shoot(window, QStringLiteral("session_window_group_selected_") + look);

        ASSERT_NE(window.canvasArea(), nullptr);
        const GroupLayer *layer = window.canvasArea()->host()->canvasView()->groupLayer(group);
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->selectedForResize());
        EXPECT_EQ(model.open->selection().selectedGroupId(), group);
        EXPECT_NE(plain, selected) << "the selection shows";
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
