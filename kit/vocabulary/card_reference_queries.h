#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

class CalendarDay;
struct CardRecord;
struct GroupRecord;

/// Where the cards of a file sit on a space's canvas. Both queries are total: unknown ids give an empty list or the
/// loose text, and a broken parent chain (a missing parent, a cycle) ends the path where it breaks.
class CardReferenceQueries final
{
public:
    CardReferenceQueries() = delete;

    /// Formats a calendar day for a location ("yMMMd" in the core library's localization); supplied by the canvas
    /// model, which owns the calendar texts.
    using DayTitle = std::function<QString(const CalendarDay &day)>;

    /// The cards that show `fileRefId`, top-most first, then left-most, then by card id.
    static QList<CardRecord> references(const QList<CardRecord> &cards, const QString &fileRefId);

    /// The card's groups, outermost first, joined by " › "; a block adds its day ("待安排" without one) or stage
    /// ("未分阶段" without one). `CardReferenceLocalization::loose()` for a card outside every known group.
    static QString location(const CardRecord &card, const QList<GroupRecord> &groups, const DayTitle &dayTitle);
};

} // namespace zelvo
