#include "kit/canvas_model/canvas_record_changes.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvo {
namespace {

using test::makeCard;

/// Cards from their ids, an upper-case id lying on the file "X" that the checks below care for.
QList<CardRecord> cardsOf(const QString &ids)
{
    QList<CardRecord> cards;
    for (const QChar id : ids) {
        CardRecord card = makeCard(id.toLower());
        if (id.isUpper())
            card.fileRefId = QStringLiteral("X");
        cards.append(card);
    }
    return cards;
}

bool onX(const CardRecord *now, const CardRecord *was)
{
    return (now && now->fileRefId == u"X") || (was && was->fileRefId == u"X");
}

// What the changes name decides whether what was worked out from the former cards still holds: a card that came,
// changed or went counts only where the check cares for it, and changes that point outside the lists never pass.
TEST(CanvasRecordChangesTest, CardsUntouchedAsksOfEveryCardTheChangesName)
{
    using Visit = CanvasRecordChanges::CardVisit;
    struct Case
    {
        std::string name;
        QString before;
        QString now;
        QList<Visit> visits;
        QList<qsizetype> removed;
        bool untouched;
    };
    const QList<Case> cases{
        {"nothing named", "aBc", "aBc", {}, {}, true},
        {"a card came elsewhere", "aBc", "aBcd", {{3, -1}}, {}, true},
        {"a card came on the file", "aBc", "aBcD", {{3, -1}}, {}, false},
        {"a card kept elsewhere changed", "aBc", "aBc", {{0, 0}}, {}, true},
        {"a card moved onto the file", "aBc", "ABc", {{0, 0}}, {}, false},
        {"a card moved off the file", "aBc", "abc", {{1, 1}}, {}, false},
        {"a card of the file changed in place", "aBc", "aBc", {{1, 1}}, {}, false},
        {"a card went elsewhere", "aBc", "aB", {}, {2}, true},
        {"a card of the file went", "aBc", "ac", {{1, 2}}, {1}, false},
        {"a card kept moved up the list", "aBc", "Bc", {{1, 2}}, {0}, true},
        {"a visit past the new list", "aBc", "aBc", {{3, -1}}, {}, false},
        {"a visit below the new list", "aBc", "aBc", {{-1, 0}}, {}, false},
        {"a visit past the former list", "aBc", "aBcd", {{3, 3}}, {}, false},
        {"a card gone past the former list", "aBc", "aBc", {}, {3}, false},
        {"a card gone below the former list", "aBc", "aBc", {}, {-1}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasRecordChanges changes;
        changes.cardVisits = c.visits;
        changes.removedCardIndexes = c.removed;
        EXPECT_EQ(changes.cardsUntouched(cardsOf(c.before), cardsOf(c.now), onX), c.untouched);
    }
}

// The check sees each named card once, with the records it had on either side: none before for one that came,
// none now for one that went.
TEST(CanvasRecordChangesTest, CardsUntouchedHandsOverTheRecordsOnEitherSide)
{
    CanvasRecordChanges changes;
    changes.cardVisits = {{0, 1}, {2, -1}};
    changes.removedCardIndexes = {0};
    QStringList seen;
    EXPECT_TRUE(changes.cardsUntouched(cardsOf("ab"), cardsOf("bxn"), [&](const CardRecord *now, const CardRecord *was) {
        seen.append((now ? now->id : QStringLiteral("-")) + QStringLiteral("/") + (was ? was->id : QStringLiteral("-")));
        return false;
    }));
    EXPECT_EQ(seen, (QStringList{"b/b", "n/-", "-/a"}));
}

} // namespace
} // namespace zelvo
