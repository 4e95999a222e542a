#pragma once

#include "kit/agent/file_facts.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zelvo {

/// The keyword search tool. Its query only orders the files of its scope; which files are hits is the scope's
/// business.
class SearchTool final
{
public:
    /// `ids` ordered by how well their facts match the query's words (`KeywordRanking`). Every id comes back once:
    /// files without a hit and ids without facts are kept, after the hits. When `facts` holds an id twice, the first
    /// counts.
    static QStringList rank(const QSet<QString> &ids, const std::vector<FileFacts> &facts,
                            const std::optional<QString> &query);
};

} // namespace zelvo
