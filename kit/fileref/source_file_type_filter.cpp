#include "kit/fileref/source_file_type_filter.h"

#include "kit/base/path_normalization.h"

#include <algorithm>

namespace zelvo {

SourceFileTypeFilter::SourceFileTypeFilter(const QStringList &sourcePaths,
                                           const QMap<QString, QSet<FileType>> &sourceFileTypes)
{
    m_rules.reserve(sourcePaths.size());
    for (const QString &source : sourcePaths) {
        Rule rule;
        rule.root = normalizePath(expandTilde(source));
        // The type set is keyed by the text as the user added it, not by the resolved folder.
        const auto found = sourceFileTypes.constFind(source);
        if (found != sourceFileTypes.constEnd())
            rule.types = found.value();
        m_rules.append(std::move(rule));
    }
    // A nested root is always strictly longer than its container, so code units order them as characters would;
    // the stable sort lets the first of two equal roots win.
    std::stable_sort(m_rules.begin(), m_rules.end(),
                     [](const Rule &a, const Rule &b) { return a.root.size() > b.root.size(); });
}

bool SourceFileTypeFilter::allows(const QString &path, bool leafIsHidden,
                                  const DiscoveryExclusion::HiddenDirectoryPredicate &isHiddenDirectory) const
{
    for (const Rule &rule : m_rules) {
        const bool rootHasSlash = rule.root.endsWith(u'/');
        const qsizetype prefixLength = rootHasSlash ? rule.root.size() : rule.root.size() + 1;
        if (path.size() < prefixLength || !path.startsWith(rule.root)
            || (!rootHasSlash && path.at(rule.root.size()) != u'/'))
            continue;
        if (DiscoveryExclusion::excludes(path, rule.root, leafIsHidden, isHiddenDirectory))
            return false;
        if (!rule.types)
            return true;
        return rule.types->contains(inferFileType(path));
    }
    return false;
}

} // namespace zelvo
