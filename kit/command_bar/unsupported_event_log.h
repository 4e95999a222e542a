#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Clock;

/// The local record of instructions the command bar could not carry out: "unsupported-events.jsonl" in the data
/// folder, one compact JSON object per line ({"timestamp","utterance","reason"} in that order), oldest first, the
/// newest 500 kept. Appends run one after another on a single worker thread and never report a failure: a log that
/// cannot be read or written keeps what it holds and the new entry is dropped. The file is readable by its owner
/// only.
class UnsupportedEventLog final
{
public:
    /// Where the log lies, or none when there is no place for it.
    using FileLocation = std::function<std::optional<QString>()>;

    static constexpr int defaultMaximumEntries = 500;

    UnsupportedEventLog(FileLocation fileLocation, std::shared_ptr<const Clock> clock,
                        int maximumEntries = defaultMaximumEntries);

    /// The process's log, in the data folder, on the system clock.
    static UnsupportedEventLog &shared();
    /// "<data folder>/unsupported-events.jsonl", or none when the data folder cannot be had.
    static std::optional<QString> defaultFileLocation();

    /// Records one instruction, stamped now; returns at once. The future finishes when the entry is written or
    /// dropped (callers do not wait for it; tests do).
    QFuture<void> append(const QString &utterance, const QString &reason) const;

    /// One line of the log without its line feed: ISO 8601 UTC time in whole seconds, strings escaped as JSON
    /// (quotes, backslashes, control characters, and "/" as "\/").
    static QByteArray encodeLine(const QDateTime &timestamp, const QString &utterance, const QString &reason);
    /// The lines of a log's bytes: split at every line feed, empty lines kept, no line after a final line feed.
    /// Lines stay raw bytes, so a line that is not JSON survives a rewrite unchanged.
    static QList<QByteArray> physicalLines(const QByteArray &content);

private:
    FileLocation m_fileLocation;
    std::shared_ptr<const Clock> m_clock;
    int m_maximumEntries;
};

} // namespace zelvo
