#pragma once

// What the session window's screenshot tests share: a model that shows one open space, a picture taken once the
// window settled, and the space to show (a prepared database's first space, or a small one made here).

#include "app/window/session_window.h"
#include "tests/app/window/session_window_fixture.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {

class ScreenshotWindowModel final : public SessionWindowModel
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

class SessionWindowScreenshotFixture : public SessionWindowFixture
{
protected:
    /// The window once settled; kept under ZELVO_SCREENSHOT_DIR when it is set, else under the build folder.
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

    /// The first space of the database ZELVO_SESSION_WINDOW_DB names (tools/session_window_screenshot.sh), or a
    /// small space made here: a named group of four pictures and three loose cards.
    QString screenshotSpace()
    {
        if (const QByteArray prepared = qgetenv("ZELVO_SESSION_WINDOW_DB"); !prepared.isEmpty()) {
            queue = DatabaseQueue::open(QString::fromLocal8Bit(prepared));
            const auto spaces = SessionStore(queue).listSessions();
            EXPECT_FALSE(spaces.empty()) << "the prepared database has no space";
            return spaces.empty() ? sessionId : spaces.front().id;
        }
        const QString trip = addGroup(sessionId, QStringLiteral("京都旅行 · 照片"), QRectF(40, 60, 560, 360));
        for (int i = 0; i < 4; ++i)
            addCard(sessionId, addRef(sessionId, QStringLiteral("/files/京都/清水寺_%1.jpg").arg(i)),
                    60 + (i % 3) * 180, 100 + (i / 3) * 160, trip);
        addCards(sessionId, 3);
        return sessionId;
    }
};

} // namespace zelvo::test
