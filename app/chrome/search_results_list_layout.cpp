/*
 * Turns hit counts and the set of unfolded sections into a sequence of rows and a matching height;
 * both get a section's hit count from shownHits, so the rows and the height agree.
 */
#include "app/chrome/search_results_list_layout.h"

#include <algorithm>

namespace zelvo {

qsizetype SearchResultsListLayout::shownHits(const CrossSpaceSearchResult::Section &section,
                                             const QSet<QString> &expandedSections)
{
    if (expandedSections.contains(section.space.id))
        return section.hits.size();
    return std::min<qsizetype>(section.hits.size(), collapsedLimit);
}

QList<SearchResultsListLayout::Row> SearchResultsListLayout::rows(const CrossSpaceSearchResult &results,
                                                                  const QSet<QString> &expandedSections)
{
    QList<Row> out;
    for (qsizetype s = 0; s < results.sections.size(); ++s) {
        const CrossSpaceSearchResult::Section &section = results.sections[s];
        out.append(Row{Row::Kind::Header, s, -1});
        const qsizetype shown = shownHits(section, expandedSections);
        for (qsizetype h = 0; h < shown; ++h)
            out.append(Row{Row::Kind::Hit, s, h});
        // Five hits or fewer are all listed and need no show-all row; a folded section of seven
        // gives a header, five hits and this row.
        if (shown < section.hits.size())
            out.append(Row{Row::Kind::ShowAll, s, -1});
    }
    return out;
}

qreal SearchResultsListLayout::listHeight(const CrossSpaceSearchResult &results, const QSet<QString> &expandedSections)
{
    qreal height = 2 * padding;
    for (const CrossSpaceSearchResult::Section &section : results.sections) {
        const qsizetype shown = shownHits(section, expandedSections);
        height += headerRowHeight + hitRowHeight * qreal(shown);
        if (shown < section.hits.size())
            height += showAllRowHeight;
    }
    // Two folded sections of seven hits give 8 + 2 * (28 + 5 * 40 + 28) = 520, which is cut to
    // 355; one such section gives 264 and stays as it is.
    return std::min(height, maximumHeight);
}

} // namespace zelvo
