#pragma once

#include "kit/agent/file_facts.h"
#include "kit/tools/tool.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

/// The keyword search tool ("search"). Its query only orders the files of its scope; which files are hits is the
/// scope's business. It asks the open space to reveal them as search hits and changes nothing.
class SearchTool final : public Tool
{
public:
    /// `ids` ordered by how well their facts match the query's words (`KeywordRanking`). Every id comes back once:
    /// files without a hit and ids without facts are kept, after the hits. When `facts` holds an id twice, the first
    /// counts.
    static QStringList rank(const QSet<QString> &ids, std::span<const FileFacts> facts,
                            const std::optional<QString> &query);

    /// The optional "query" of the parameters: a null one counts as absent, other keys are ignored. Parameters that
    /// are not an object, or a query that is not a string, fail as `StrictJsonError`.
    static std::optional<QString> decodeQuery(const ToolParams &params);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `revealSearchHits` of the scope's ids ranked against the context's facts.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
