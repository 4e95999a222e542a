#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QDir>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace zelvo::test {

/// The first widget of that class under `root` whose object name is `identifier` (the accessibility identifier).
template<typename T = QWidget>
T *findByIdentifier(const QWidget *root, const QString &identifier)
{
    return root->findChild<T *>(identifier);
}

/// Lets coalesced signals, queued calls and deferred deletions run.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// Lets events run until `done` holds or ten seconds passed (work on a worker answers through the event loop).
template<typename Predicate>
bool settleUntil(Predicate done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::yieldCurrentThread();
    }
    settle();
    return done();
}

/// Runs with a light or dark application palette; the look of the views follows it. Restores the palette after.
class ScopedAppearance
{
public:
    explicit ScopedAppearance(bool dark) : m_previous(QApplication::palette())
    {
        QPalette palette = m_previous;
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
            palette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
            palette.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
            palette.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
            palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
            palette.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        } else {
            palette.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
            palette.setColor(QPalette::WindowText, QColor(0x11, 0x11, 0x11));
        }
        QApplication::setPalette(palette);
        settle();
    }
    ~ScopedAppearance()
    {
        QApplication::setPalette(m_previous);
        settle();
    }
    ScopedAppearance(const ScopedAppearance &) = delete;
    ScopedAppearance &operator=(const ScopedAppearance &) = delete;

private:
    QPalette m_previous;
};

/// The folder the screenshot tests keep their pictures in: ZELVO_SCREENSHOT_DIR when set, else "screenshots/"
/// beside the test executable. Made when missing.
inline QString screenshotFolder()
{
    const QString dir = qEnvironmentVariableIsSet("ZELVO_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("ZELVO_SCREENSHOT_DIR")
                            : QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

/// Saves a picture of the widget under "screenshots/" beside the test executable (inside the build folder).
inline bool saveScreenshot(QWidget *widget, const QString &name)
{
    const QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath(QStringLiteral("screenshots"));
    return widget->grab().save(dir.filePath(QStringLiteral("screenshots/%1.png").arg(name)));
}

} // namespace zelvo::test
