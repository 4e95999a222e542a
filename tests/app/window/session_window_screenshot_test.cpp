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
#include "tests/app/window/session_window_fixture.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

class ScreenshotModel final : public SessionWindowModel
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

class SessionWindowScreenshotTest : public SessionWindowFixture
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

TEST_F(SessionWindowScreenshotTest, EmptyStateAndOpenSpaceInLightAndDark)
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

    ScreenshotModel model;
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
        model.open->setExternalImportError(QStringLiteral("无法导入“年度报告.pdf”：文件已被移走"));
        model.open->setCanvasUndoHint(QStringLiteral("已撤销：移动 3 张卡片"));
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
