#pragma once

#include "app/details/details_localization.h"
#include "kit/database/file_type.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

namespace zelvo {

struct CanvasSnapshot;

/// Short summaries of a set of cards for the inspector's selection and group views.
class InspectorSummary final
{
public:
    InspectorSummary() = delete;

    /// A set of cards summed up by file type ("图片×3 · 视频×2 · 另 1 类") in one to two lengths.
    struct TypeDistribution
    {
        /// From the longest wording to the shortest; never empty.
        QStringList compactVariants{QString()};
        /// Every type with its count.
        QString full;

        static TypeDistribution empty() { return {}; }
        friend bool operator==(const TypeDistribution &, const TypeDistribution &) = default;
    };

    /// Counts the cards of `cardIds` by the file type of their reference, most frequent first, ties in the order of
    /// the file types. Cards without a reference in the snapshot count for nothing.
    static TypeDistribution typeDistribution(const QSet<QString> &cardIds, const CanvasSnapshot &snapshot,
                                             const InspectorLocalization::Context &context =
                                                 InspectorLocalization::Context::current());

    /// The cards counted per file type, indexed by the type's value.
    using TypeCounts = std::array<qint64, size_t(FileType::Other) + 1>;
    /// The summary of counts already made (by a pass over the cards that also does other work).
    static TypeDistribution typeDistribution(const TypeCounts &counts,
                                             const InspectorLocalization::Context &context =
                                                 InspectorLocalization::Context::current());
};

} // namespace zelvo
