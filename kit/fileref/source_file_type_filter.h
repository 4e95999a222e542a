#pragma once

#include "kit/database/file_type.h"
#include "kit/fileref/discovery_exclusion.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Decides whether a newly seen file may become part of a space: the innermost source folder that contains it
/// decides, through the discovery exclusions and its own set of file types. A snapshot of the sources taken when
/// built; build a fresh one for each scan or event batch.
class SourceFileTypeFilter
{
public:
    /// `sourcePaths` as the space stores them (possibly starting with "~"); `sourceFileTypes` keyed by exactly those
    /// texts, no entry meaning every type.
    SourceFileTypeFilter(const QStringList &sourcePaths, const QMap<QString, QSet<FileType>> &sourceFileTypes);

    /// True when the file at the normalized absolute `path` may be taken in. `leafIsHidden` and `isHiddenDirectory`
    /// go to the discovery exclusions unchanged.
    bool allows(const QString &path, bool leafIsHidden,
                const DiscoveryExclusion::HiddenDirectoryPredicate &isHiddenDirectory = {}) const;

private:
    struct Rule
    {
        QString root;
        /// Nothing admits every type.
        std::optional<QSet<FileType>> types;
    };

    /// Longest root first, so that a source nested in another governs its own subtree.
    QList<Rule> m_rules;
};

} // namespace zelvo
