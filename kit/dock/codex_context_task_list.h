#pragma once

#include "kit/dock/agent_context_draft.h"

#include <nlohmann/json_fwd.hpp>

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The tasks of the Codex agent application, read one page at a time from the command-line tool that comes with it:
/// the tool runs as a child in its server mode and answers one JSON object per line. Every call starts its own
/// process and ends it; nothing is kept between calls.
class CodexContextTaskList final
{
public:
    CodexContextTaskList() = delete;

    struct Page
    {
        /// In the tool's order, malformed and unusable tasks left out.
        QList<AgentContextTask> tasks;
        /// The cursor of the next page; none when there is no further page.
        std::optional<QString> nextCursor;

        friend bool operator==(const Page &, const Page &) = default;
    };

    /// The tool inside a folder application.
    static constexpr const char *kBundledToolPath = "Contents/Resources/codex";
    static constexpr int kPageSize = 50;
    static constexpr double kTimeoutSeconds = 15;
    /// Past this many bytes from the tool the call fails.
    static constexpr qint64 kMaximumReplyBytes = 8 * 1024 * 1024;
    static constexpr int kPollMilliseconds = 100;
    /// Between the polite termination request and the kill.
    static constexpr int kKillGraceMilliseconds = 1000;

    /// The tool of the application at `applicationURL`: "Contents/Resources/codex" inside a folder application,
    /// else "codex" beside the program its desktop entry runs, else "codex" on `PATH`. Throws
    /// `AgentContextFailure::taskListUnavailable` when there is none, or when it is not an executable regular file
    /// that only its owner (this user or root) can write. Reads the disk.
    static QString toolPath(const QString &applicationURL);

    /// Reads one page (the first when `cursor` is none) on a worker thread of its own pool; the future gives the
    /// page, or the exception (`AgentContextFailure::taskListUnavailable` for every failure). The result arrives
    /// as soon as the exchange ends; the tool is stopped after it.
    static QFuture<Page> load(const QString &applicationURL, const std::optional<QString> &cursor);

    /// The exchange with one tool process, blocking the calling thread for up to `timeoutSeconds` (and the kill
    /// grace when the tool does not stop when asked). The tool gets a minimal environment. Worker threads only.
    /// Throws `AgentContextFailure::taskListUnavailable`.
    static Page fetch(const QString &executable, const std::optional<QString> &cursor, double timeoutSeconds);

    /// The page of the "result" of the list response. Throws `AgentContextFailure::taskListUnavailable` when its
    /// "data" is not an array of objects.
    static Page decodePage(const nlohmann::json &result);
};

} // namespace zelvo
