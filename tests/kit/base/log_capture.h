/*
 * Lets a test read what one log category printed by swapping Qt's process-wide message handler.
 * The handler is a plain function, so it finds the capture through a static pointer, guarded with
 * the lines by one mutex. That pointer holds a single capture, so two must not overlap.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstring>
#include <mutex>

namespace zelvo::test {

/// Collects the messages of one log category while it lives, from whichever thread they come; the others go on to
/// the handler that was installed before.
class LogCapture
{
public:
    explicit LogCapture(const QLoggingCategory &category)
    {
        // Held until every field is set, so a message arriving on another thread meanwhile waits
        // in handle().
        const std::lock_guard lock(mutex());
        current() = this;
        m_category = category.categoryName();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // New messages go to the old handler first; one already in handle() then finds either a
        // whole capture or null.
        qInstallMessageHandler(m_previous);
        const std::lock_guard lock(mutex());
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(mutex());
        return m_lines;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static LogCapture *&current()
    {
        static LogCapture *installed = nullptr;
        return installed;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Called after the lock is released, since a handler that logs would otherwise lock the
        // same mutex twice.
        QtMessageHandler previous = nullptr;
        {
            const std::lock_guard lock(mutex());
            LogCapture *capture = current();
            if (!capture)
                return;
            if (context.category && std::strcmp(context.category, capture->m_category) == 0) {
                capture->m_lines.append(message);
                return;
            }
            previous = capture->m_previous;
        }
        if (previous)
            previous(type, context, message);
    }

    // Borrowed from the category, so the name must outlive the capture.
    const char *m_category = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace zelvo::test
