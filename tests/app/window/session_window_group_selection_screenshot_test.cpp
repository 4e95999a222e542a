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
#include "tests/app/window/session_window_fixture.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

class GroupSelectionScreenshotModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
};

class SessionWindowGroupSelectionScreenshotTest : public SessionWindowFixture
{
protected:
    QImage shoot(QWidget &window, const QString &name)
    {
        settle();
        const QImage picture = window.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (dir.isEmpty()) {
            saveScreenshot(&window, name);
        } else {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        return picture;
    }
};

TEST_F(SessionWindowGroupSelectionScreenshotTest, ASelectedGroupInLightAndDark)
{
    QString space = sessionId;
    if (const QByteArray prepared = qgetenv("ZELVO_SESSION_WINDOW_DB"); !prepared.isEmpty()) {
        queue = DatabaseQueue::open(QString::fromLocal8Bit(prepared));
        const auto spaces = SessionStore(queue).listSessions();
        ASSERT_FALSE(spaces.empty());
        space = spaces.front().id;
    } else {
        const QString trip = addGroup(space, QStringLiteral("京都旅行 · 照片"), QRectF(40, 60, 560, 360));
        for (int i = 0; i < 4; ++i)
            addCard(space, addRef(space, QStringLiteral("/files/京都/清水寺_%1.jpg").arg(i)), 60 + (i % 3) * 180,
                    100 + (i / 3) * 160, trip);
        addCards(space, 3);
    }

    GroupSelectionScreenshotModel model;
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

        const QList<GroupRecord> &groups = model.open->snapshot().groups;
        ASSERT_FALSE(groups.isEmpty());
        const QString group = groups.first().id;
        model.open->adoptGroupSelection(group);
        const QImage selected = shoot(window, QStringLiteral("session_window_group_selected_") + look);

        ASSERT_NE(window.canvasArea(), nullptr);
        const GroupLayer *layer = window.canvasArea()->host()->canvasView()->groupLayer(group);
        ASSERT_NE(layer, nullptr);
        EXPECT_TRUE(layer->selectedForResize());
        EXPECT_EQ(model.open->selectedGroupId(), group);
        EXPECT_NE(plain, selected) << "the selection shows";
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
