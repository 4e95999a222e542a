/*
 * Scores files against the words of a query and orders them by the score. Words are folded once in
 * the constructor and matched against facts that arrive already folded; each field hit becomes a
 * bit, the words' bits are merged, and the mask is reduced to a key that `before` compares.
 */
#include "kit/tools/keyword_ranking.h"

#include "kit/agent/search_text_folding.h"
#include "kit/canvas_model/text_order.h"

#include <algorithm>

#include <bit>

namespace zelvo {

KeywordRanking::KeywordRanking(const QStringList &tokens) : m_foldedTokens(SearchTextFolding::fold(tokens))
{
}

// The token must already be folded, since it is compared with folded fields as it stands.
unsigned KeywordRanking::tokenHits(const QString &token, const PredicateEngine::FoldedFacts &facts)
{
    // Field by field the rules of the predicate engine for a "contains" of the word, or a "containsAny" of it alone;
    // an unknown (understanding the file lacks) is no hit.
    const auto holds = [&](const QString &field) { return SearchTextFolding::contains(field, token); };
    const auto anyHolds = [&](const QStringList &elements) {
        return std::any_of(elements.cbegin(), elements.cend(), holds);
    };
    unsigned hits = 0;
    if (holds(facts.name))
        hits |= 1u << 0;
    if (holds(facts.dirName))
        hits |= 1u << 1;
    if (anyHolds(facts.tags))
        hits |= 1u << 2;
    if (facts.hasUnderstanding && anyHolds(facts.entities))
        hits |= 1u << 3;
    if (facts.hasPurpose && holds(facts.purpose))
        hits |= 1u << 4;
    if (facts.hasUnderstanding && !facts.facts->understanding->topic.isEmpty() && holds(facts.topic))
        hits |= 1u << 5;
    if (facts.hasSummary && holds(facts.summary))
        hits |= 1u << 6;
    if (holds(facts.note))
        hits |= 1u << 7;
    return hits;
}

unsigned KeywordRanking::fieldHits(const PredicateEngine::FoldedFacts &facts) const
{
    unsigned hits = 0;
    // Hits are merged over the words: one in the name (bit 0) and another in the tags (bit 2) give
    // 0b101.
    for (const QString &token : m_foldedTokens)
        hits |= tokenHits(token, facts);
    return hits;
}

KeywordRanking::Key KeywordRanking::keyOf(const QString &id, unsigned hits, const QString &composedName)
{
    Key key;
    // For 0b10100 the best field is 2 and the count 2. Zero needs its own case: counting its
    // trailing zeros would give the bit width, not the largest integer.
    key.best = hits == 0 ? std::numeric_limits<qint64>::max() : qint64(std::countr_zero(hits));
    key.count = qint64(std::popcount(hits));
    key.name = composedName;
    key.id = id;
    return key;
}

KeywordRanking::Key KeywordRanking::key(const QString &id, const PredicateEngine::FoldedFacts &facts) const
{
    return keyOf(id, fieldHits(facts), facts.facts->name.normalized(QString::NormalizationForm_C));
}

KeywordRanking::Key KeywordRanking::keyWithoutFacts(const QString &id)
{
    // The defaults for best and count equal those of a file without hits, so name and id decide
    // between them.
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
    // The id settles equal names, so distinct ids never tie.
    return compareCodePoints(a.id, b.id) < 0;
}

} // namespace zelvo
