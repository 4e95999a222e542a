#pragma once

// The peer of the search benchmarks: `grep -ci` over the names of a space's files, one a line, in a file of its own.

#include "bench/bench_figures.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/file_ref_record.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

namespace zelvo::bench {

/// The words the search benchmarks type: a prefix of many names, one name, an extension and nothing.
inline QStringList grepPeerQueries()
{
    return {QStringLiteral("file-1"), QStringLiteral("file-4242"), QStringLiteral("mp4"),
            QStringLiteral("nothing-like-it")};
}

/// Writes the file name of every file of the snapshot to `path`, one a line; false when it cannot be written.
inline bool writeFileNames(const CanvasSnapshot &snapshot, const QString &path)
{
    QFile names(path);
    if (!names.open(QIODevice::WriteOnly))
        return false;
    for (const FileRefRecord &ref : snapshot.refsById)
        names.write(QFileInfo(ref.currentPath).fileName().toUtf8() + '\n');
    return names.flush();
}

/// What `grep -ci` answered and took, started afresh `rounds` times.
struct GrepPeer
{
    qint64 count = 0;
    double medianMilliseconds = 0;
};

inline GrepPeer grepCountInsensitive(const QString &query, const QString &path, int rounds)
{
    GrepPeer peer;
    std::vector<double> milliseconds;
    for (int round = 0; round < rounds; ++round) {
        QProcess grep;
        const auto start = Clock::now();
        grep.start(QStringLiteral("grep"), {QStringLiteral("-ci"), query, path});
        grep.waitForFinished();
        milliseconds.push_back(secondsSince(start) * 1e3);
        peer.count = grep.readAllStandardOutput().trimmed().toLongLong();
    }
    peer.medianMilliseconds = median(std::move(milliseconds));
    return peer;
}

} // namespace zelvo::bench
