/*
 * Orders the scope's files by keyword match and returns them as an action that reveals search
 * hits. `run` decodes the query and passes it with the context's facts to `rank`, which builds a
 * sort key for each id, sorts the keys and gives back the ids. The query never removes a file, so
 * the result is as long as the scope.
 */
#include "kit/tools/search_tool.h"

#include "kit/agent/tool_param_decoding.h"
#include "kit/tools/keyword_ranking.h"

#include <QHash>

#include <algorithm>

namespace zelvo {

QStringList SearchTool::rank(const QSet<QString> &ids, std::span<const FileFacts> facts,
                             const std::optional<QString> &query)
{
    // Holds pointers into `facts` instead of copies, so the span's storage must outlive this call.
    QHash<QString, const FileFacts *> byId;
    byId.reserve(qsizetype(facts.size()));
    for (const FileFacts &fact : facts)
        if (!byId.contains(fact.id))
            byId.insert(fact.id, &fact);
    // Without a query the ranking gets an empty word list, and the ids still take the same path
    // through keys and sorting.
    const KeywordRanking ranking(query ? KeywordSearchCompiler::tokens(*query) : QStringList());

    std::vector<KeywordRanking::Key> keys;
    keys.reserve(std::size_t(ids.size()));
    for (const QString &id : ids) {
        const FileFacts *fact = byId.value(id);
        keys.push_back(fact ? ranking.key(id, PredicateEngine::FoldedFacts::of(*fact))
                            : KeywordRanking::keyWithoutFacts(id));
    }
    // The keys were filled from a hash set, whose order is unspecified. Keys that `before` treats
    // as equal keep that arbitrary order, so a reproducible result has to come from `before`
    // itself.
    std::stable_sort(keys.begin(), keys.end(), &KeywordRanking::before);
    QStringList ordered;
    ordered.reserve(qsizetype(keys.size()));
    for (KeywordRanking::Key &key : keys)
        ordered.append(std::move(key.id));
    return ordered;
}

std::optional<QString> SearchTool::decodeQuery(const ToolParams &params)
{
    return ToolParamDecoding::optionalString(ToolParamDecoding::members(params), QStringLiteral("query"));
}

const ToolMetadata &SearchTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("search"),
        .displayName = QStringLiteral("搜索"),
        .summary = QStringLiteral("找出符合条件的文件：在画布上高亮命中卡并报数，只读、不改画布不碰文件；"
                                  "「找一下/搜一搜/哪些文件是…」走这里，只要数量不要高亮走 count"),
        .paramSchema = JSONSchema::object(
            {{QStringLiteral("query"),
              JSONSchema::string(QStringLiteral("用户的关键词原文（可选；只用于命中排序，不影响命中集）"))}},
            {}),
        .effect = Effect::Imperative,
        .languageAnchorExempt = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> SearchTool::run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const
{
    const std::optional<QString> query = decodeQuery(params);
    co_return SkillResult::imperative(
        ImperativeAction::revealSearchHits(rank(fileRefIds, std::span<const FileFacts>(context.facts.constData(), std::size_t(context.facts.size())), query)));
}

} // namespace zelvo
