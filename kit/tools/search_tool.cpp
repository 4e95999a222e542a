#include "kit/tools/search_tool.h"

#include "kit/tools/keyword_ranking.h"

#include <QHash>

#include <algorithm>

namespace zelvo {

QStringList SearchTool::rank(const QSet<QString> &ids, const std::vector<FileFacts> &facts,
                             const std::optional<QString> &query)
{
    QHash<QString, const FileFacts *> byId;
    byId.reserve(qsizetype(facts.size()));
    for (const FileFacts &fact : facts)
        if (!byId.contains(fact.id))
            byId.insert(fact.id, &fact);
    const KeywordRanking ranking(query ? KeywordSearchCompiler::tokens(*query) : QStringList());

    std::vector<KeywordRanking::Key> keys;
    keys.reserve(std::size_t(ids.size()));
    for (const QString &id : ids) {
        const FileFacts *fact = byId.value(id);
        keys.push_back(fact ? ranking.key(id, PredicateEngine::FoldedFacts::of(*fact))
                            : KeywordRanking::keyWithoutFacts(id));
    }
    std::stable_sort(keys.begin(), keys.end(), &KeywordRanking::before);
    QStringList ordered;
    ordered.reserve(qsizetype(keys.size()));
    for (KeywordRanking::Key &key : keys)
        ordered.append(std::move(key.id));
    return ordered;
}

} // namespace zelvo
