/*
 * Adds a line to a size-limited log by reading the whole file, dropping the oldest lines and
 * replacing the file in one step. The caller's thread only stamps and encodes the line; finding
 * the path and all file work happen on a one-thread pool. That single thread is what keeps one
 * read-and-rewrite round from losing the entry of another. A failure on the pool ends in a logged
 * warning, and the future finishes all the same.
 */
#include "kit/command_bar/unsupported_event_log.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/command_bar/command_bar_log.h"
#include "kit/database/zelvo_data_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QThreadPool>
#include <QPromise>

#include <exception>
#include <utility>

namespace zelvo {

namespace {

// A folder needs the execute bit as well, or its owner could not enter it.
constexpr QFile::Permissions kEventLogFolderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kEventLogFilePermissions = QFile::ReadOwner | QFile::WriteOwner;

/// One thread, so that appends run in the order they were made and never overlap.
QThreadPool &unsupportedEventPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("unsupported-events"), QThread::LowPriority, 1);
    return pool;
}

void eventLogAppendEscaped(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    for (const char c : text.toUtf8()) {
        // char may be signed, so a UTF-8 byte above 0x7F could be negative and pass the test for
        // control characters below; as unsigned it is copied through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
}

/// Creates the missing folders of `path` owner-only; folders that exist keep their modes.
bool eventLogMakeFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists())
        return false;
    // Parents come first: with only /a present, /a/b/c makes /a/b and then /a/b/c. The recursion
    // ends at a folder that exists or at the root, whose parent is itself.
    const QString parent = info.dir().absolutePath();
    if (parent != info.absoluteFilePath() && !eventLogMakeFolder(parent))
        return false;
    // mkdir also fails when the folder has appeared in the meantime; the second look accepts that.
    return QDir().mkdir(info.absoluteFilePath(), kEventLogFolderPermissions) || QFileInfo(path).isDir();
}

/// Steps 2 to 7 of an append, on the log's thread: the folder, the existing lines, the trimmed rewrite.
void eventLogWrite(const QString &path, const QByteArray &line, int maximumEntries)
{
    if (!eventLogMakeFolder(QFileInfo(path).absolutePath())) {
        qCWarning(lcCommandBar) << "the unsupported-events folder cannot be made; the entry is dropped";
        return;
    }
    QList<QByteArray> lines;
    QFile existing(path);
    if (existing.exists()) {
        // Going on with no lines would replace the old entries with the new one alone, so an
        // unreadable log ends the append.
        if (!existing.open(QIODevice::ReadOnly)) {
            qCWarning(lcCommandBar) << "the unsupported-events log cannot be read; it is left as it is";
            return;
        }
        lines = UnsupportedEventLog::physicalLines(existing.readAll());
        existing.close();
    }
    lines.append(line);
    // With a limit of 500, a full log plus the new line makes 501 and loses its first line; a
    // longer file is cut to the limit at once.
    if (lines.size() > maximumEntries)
        lines.erase(lines.begin(), lines.begin() + (lines.size() - maximumEntries));

    // QSaveFile writes to a temporary file and takes the log's place only at commit, so a failure
    // before that leaves the old log whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCommandBar) << "the unsupported-events log cannot be written:" << file.errorString();
        return;
    }
    // The aside file is owner-only before any byte goes in, so the log is never readable by others.
    if (!file.setPermissions(kEventLogFilePermissions)) {
        qCWarning(lcCommandBar) << "the unsupported-events log cannot be made owner-only; the entry is dropped";
        file.cancelWriting();
        return;
    }
    QByteArray content;
    for (const QByteArray &each : std::as_const(lines)) {
        content += each;
        content += '\n';
    }
    if (file.write(content) != content.size() || !file.commit()) {
        qCWarning(lcCommandBar) << "the unsupported-events log cannot be written:" << file.errorString();
        return;
    }
    QFile::setPermissions(path, kEventLogFilePermissions);
}

} // namespace

UnsupportedEventLog::UnsupportedEventLog(FileLocation fileLocation, std::shared_ptr<const Clock> clock,
                                         int maximumEntries)
    : m_fileLocation(std::move(fileLocation)), m_clock(std::move(clock)), m_maximumEntries(maximumEntries)
{
    Q_ASSERT(m_fileLocation);
    Q_ASSERT(m_clock);
    // A limit of 0 would make the trim in eventLogWrite remove the new line too.
    Q_ASSERT(m_maximumEntries > 0);
}

UnsupportedEventLog &UnsupportedEventLog::shared()
{
    // The location is handed over as a function, so the data folder is resolved at each append and
    // not once here.
    static UnsupportedEventLog log(&UnsupportedEventLog::defaultFileLocation, Clock::system());
    return log;
}

std::optional<QString> UnsupportedEventLog::defaultFileLocation()
{
    try {
        return ZelvoDataDirectory::resolve() + QStringLiteral("/unsupported-events.jsonl");
    } catch (const std::exception &error) {
        qCWarning(lcCommandBar) << "no data folder for the unsupported-events log:" << error.what();
    } catch (...) {
        qCWarning(lcCommandBar) << "no data folder for the unsupported-events log";
    }
    return std::nullopt;
}

QFuture<void> UnsupportedEventLog::append(const QString &utterance, const QString &reason) const
{
    // Stamped and encoded before queueing, so the time is that of the call, however long the pool
    // takes.
    const QByteArray line = encodeLine(m_clock->now(), utterance, reason);
    // The future comes from a promise, not from the pool's task: a task's own future lets a waiting thread run the
    // task itself, beside the log's thread, and two rewrites would then race.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The task holds copies and no pointer to this log, so it may outlive it. Both catches lead on
    // to finish, so a waiter is released after a failure too.
    NamedPools::start(unsupportedEventPool(), [fileLocation = m_fileLocation, line, maximumEntries = m_maximumEntries, promise] {
        try {
            const std::optional<QString> path = fileLocation();
            if (path)
                eventLogWrite(*path, line, maximumEntries);
        } catch (const std::exception &error) {
            qCWarning(lcCommandBar) << "an unsupported-events entry was dropped:" << error.what();
        } catch (...) {
            qCWarning(lcCommandBar) << "an unsupported-events entry was dropped";
        }
        promise->finish();
    });
    return future;
}

QByteArray UnsupportedEventLog::encodeLine(const QDateTime &timestamp, const QString &utterance, const QString &reason)
{
    // Escaping turns a line feed in the text into \n, which keeps an entry on one physical line.
    QByteArray out = "{\"timestamp\":\"";
    out += timestamp.toUTC().toString(Qt::ISODate).toUtf8();
    out += "\",\"utterance\":\"";
    eventLogAppendEscaped(out, utterance);
    out += "\",\"reason\":\"";
    eventLogAppendEscaped(out, reason);
    out += "\"}";
    return out;
}

QList<QByteArray> UnsupportedEventLog::physicalLines(const QByteArray &content)
{
    QList<QByteArray> lines;
    // Splitting empty bytes yields one empty piece, which would put a blank line at the head of a
    // new log.
    if (content.isEmpty())
        return lines;
    // "a\n\nb\n" splits into a, an empty line, b and an empty tail; dropping the tail leaves three
    // lines.
    lines = content.split('\n');
    if (content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

} // namespace zelvo
