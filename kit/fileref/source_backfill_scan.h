#pragma once

#include "kit/database/file_type.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <stop_token>

namespace zelvo {

/// One walk over a space's source folders that finds files which appeared while nobody watched: admitted by the
/// space's file-type filter, not yet known and not dismissed. Reads only the file system; symbolic links and hidden
/// items are neither reported nor entered.
namespace SourceBackfillScan {

struct Result
{
    /// Normalized absolute paths in the order found, without duplicates.
    QStringList newPaths;
    /// True when some source folder held more entries than the cap.
    bool truncated = false;
    /// Entries passed over because their names are not valid UTF-8 (each folder's count is logged).
    int undecodableNames = 0;

    friend bool operator==(const Result &, const Result &) = default;
};

/// Walks each source folder (as stored, possibly with "~"), examining at most `entryCap` entries of each. Never
/// throws; missing or unreadable folders are skipped. Checks `stop` before every entry and then returns what it has
/// found so far (a partial result that callers who cancel discard).
Result scan(const QStringList &sourcePaths, const QSet<QString> &knownNormalizedPaths,
            const QSet<QString> &ignoredNormalizedPaths, const QSet<QString> &ignoredDirectories,
            const QMap<QString, QSet<FileType>> &sourceFileTypes, int entryCap, std::stop_token stop = {});

} // namespace SourceBackfillScan

} // namespace zelvo
