#pragma once

#include "kit/search/cross_space_search_result.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelvo {

/// The rows of the other spaces' results list, from counts alone: per section a header, its first five hits (all
/// when unfolded) and a show-all row when hits are hidden. Heights are arithmetic, so the list never measures rows.
class SearchResultsListLayout final
{
public:
    static constexpr qreal width = 340;
    static constexpr qreal hitRowHeight = 40;
    static constexpr qreal headerRowHeight = 28;
    static constexpr qreal showAllRowHeight = 28;
    static constexpr qreal padding = 4;
    static constexpr qreal maximumHeight = 355;
    static constexpr qreal topRowHeight = 36;
    static constexpr qreal keyHintHeight = 28;
    static constexpr int collapsedLimit = 5;

    struct Row
    {
        enum class Kind { Header, Hit, ShowAll };
        Kind kind = Kind::Header;
        qsizetype section = 0;
        /// The hit's index in its section; -1 for a header or show-all row.
        qsizetype hit = -1;
        friend bool operator==(const Row &, const Row &) = default;
    };

    /// The rows in list order.
    static QList<Row> rows(const CrossSpaceSearchResult &results, const QSet<QString> &expandedSections);
    /// How many hits a section shows.
    static qsizetype shownHits(const CrossSpaceSearchResult::Section &section, const QSet<QString> &expandedSections);
    /// Rows of 40, headers and show-all rows of 28, padding 8 in all, capped at 355.
    static qreal listHeight(const CrossSpaceSearchResult &results, const QSet<QString> &expandedSections);
};

} // namespace zelvo
