/*
 * Turns a set of cards, or counts already made, into a text of file types and their numbers, with
 * shorter wordings beside the full one. The overload for cards only counts and hands over to the
 * overload for counts, which sorts, formats and shortens, so equal counts give the same text
 * either way.
 */
#include "app/details/details_summary.h"

#include "kit/canvas_model/canvas_snapshot.h"

#include <algorithm>
#include <array>

namespace zelvo {

InspectorSummary::TypeDistribution InspectorSummary::typeDistribution(const QSet<QString> &cardIds,
                                                                      const CanvasSnapshot &snapshot,
                                                                      const InspectorLocalization::Context &context)
{
    if (cardIds.isEmpty())
        return TypeDistribution::empty();

    TypeCounts counts{};
    for (const CardRecord &card : snapshot.cards) {
        if (!cardIds.contains(card.id))
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // The enum value is the array index, so a file type has to lie between 0 and
        // FileType::Other, the last slot of TypeCounts.
        if (ref != snapshot.refsById.constEnd())
            ++counts[size_t(ref->fileType)];
    }
    return typeDistribution(counts, context);
}

InspectorSummary::TypeDistribution InspectorSummary::typeDistribution(const TypeCounts &counts,
                                                                      const InspectorLocalization::Context &context)
{
    constexpr int typeCount = int(std::tuple_size_v<TypeCounts>);
    std::vector<std::pair<FileType, qint64>> pairs;
    for (int i = 0; i < typeCount; ++i) {
        if (counts[size_t(i)] > 0)
            pairs.emplace_back(FileType(i), counts[size_t(i)]);
    }
    if (pairs.empty())
        return TypeDistribution::empty();
    // Stable on the declaration order of the types, so equal counts keep it.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.second > b.second; });

    QStringList parts;
    for (const auto &[type, count] : pairs)
        parts.append(InspectorLocalization::fileTypeName(type, context) + u'×' + QString::number(count));

    const QString separator = QStringLiteral(" · ");
    TypeDistribution result;
    result.full = parts.join(separator);
    // A default result starts with one empty string, which has to go before the real variants come
    // in. At least one follows, since n is 1 or more here.
    result.compactVariants.clear();
    const qsizetype n = parts.size();
    // With four types the variants are the first two plus a note of 2 more, then the first plus a
    // note of 3 more. With two types the first variant equals the full text; with one type there
    // is a single variant.
    for (qsizetype k = std::min<qsizetype>(2, n); k >= 1; --k) {
        QStringList variant = parts.first(k);
        if (k < n)
            variant.append(InspectorLocalization::moreTypes(n - k, context));
        result.compactVariants.append(variant.join(separator));
    }
    return result;
}

} // namespace zelvo
