#include "kit/tools/keyword_ranking.h"

#include "kit/canvas_model/text_order.h"

#include <bit>

namespace zelvo {

KeywordRanking::KeywordRanking(const QStringList &tokens)
{
    m_criteria.reserve(std::size_t(tokens.size()));
    for (const QString &token : tokens) {
        std::array<Criterion, KeywordSearchCompiler::kFieldCount> criteria = KeywordSearchCompiler::fieldCriteria(token);
        for (Criterion &criterion : criteria)
            criterion = PredicateEngine::folded(criterion);
        m_criteria.push_back(std::move(criteria));
    }
}

unsigned KeywordRanking::fieldHits(const PredicateEngine::FoldedFacts &facts) const
{
    constexpr unsigned all = (1u << KeywordSearchCompiler::kFieldCount) - 1;
    unsigned hits = 0;
    for (const auto &criteria : m_criteria) {
        for (int index = 0; index < KeywordSearchCompiler::kFieldCount; ++index) {
            if ((hits & (1u << index)) != 0)
                continue;
            // The time plays no part in the keyword fields.
            if (PredicateEngine::matchesFolded(criteria[std::size_t(index)], facts, 0) == PredicateEngine::Match3::Hit)
                hits |= 1u << index;
        }
        if (hits == all)
            break;
    }
    return hits;
}

KeywordRanking::Key KeywordRanking::key(const QString &id, const PredicateEngine::FoldedFacts &facts) const
{
    const unsigned hits = fieldHits(facts);
    Key key;
    key.best = hits == 0 ? std::numeric_limits<qint64>::max() : qint64(std::countr_zero(hits));
    key.count = qint64(std::popcount(hits));
    key.name = facts.facts->name.normalized(QString::NormalizationForm_C);
    key.id = id;
    return key;
}

KeywordRanking::Key KeywordRanking::keyWithoutFacts(const QString &id)
{
    Key key;
    key.id = id;
    return key;
}

bool KeywordRanking::before(const Key &a, const Key &b)
{
    if (a.best != b.best)
        return a.best < b.best;
    if (a.count != b.count)
        return a.count > b.count;
    if (const int byName = compareCodePoints(a.name, b.name); byName != 0)
        return byName < 0;
    return compareCodePoints(a.id, b.id) < 0;
}

} // namespace zelvo
