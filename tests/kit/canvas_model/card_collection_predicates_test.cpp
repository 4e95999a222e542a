/*
 * Pins down when dropping cards on a lane of group "B" counts as a mere reorder: the moved cards
 * must already belong to that group and sit in the target slot. The table feeds planned moves and
 * a target stage to laneDropIsReorder.
 */
#include "kit/canvas_model/card_collection_predicates.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The number x fills the numeric fields of the move, so the 5 and 900 pair shows that far-apart
// targets still count as a reorder.
std::pair<CardRecord, CardMove> plannedLaneMove(std::optional<QString> groupId, std::optional<QString> slot,
                                                double x = 0)
{
    CardRecord card;
    card.id = "C";
    card.groupId = std::move(groupId);
    card.slot = std::move(slot);
    return {card, CardMove{"C", x, x, qint64(x)}};
}

TEST(CardCollectionPredicatesTest, LaneDropIsReorderOnlyWhenEveryCardSatInThatLane)
{
    using Moves = QList<std::pair<CardRecord, CardMove>>;
    const std::optional<QString> none;
    // The same word in two Unicode forms. Plain QString equality sees different code units, so the
    // last case passes only if slots are matched by canonical equivalence.
    const QString composed = QString::fromUtf8("\u00e9t\u00e9"), decomposed = QString::fromUtf8("e\u0301te\u0301");
    struct LaneCase
    {
        Moves moves;
        std::optional<QString> stage;
        bool reorder;
    };
    const QList<LaneCase> cases{
        {{}, QString("s"), true},
        {{plannedLaneMove(none, none)}, none, false},
        {{plannedLaneMove(none, QString("s"))}, QString("s"), false},
        {{plannedLaneMove(QString("B"), none)}, none, true},
        {{plannedLaneMove(QString("B"), none)}, QString("s"), false},
        {{plannedLaneMove(QString("B"), QString("s"))}, none, false},
        {{plannedLaneMove(QString("other"), QString("s"))}, QString("s"), false},
        {{plannedLaneMove(QString("B"), QString("s")), plannedLaneMove(QString("B"), QString("t"))}, QString("s"), false},
        {{plannedLaneMove(QString("B"), QString("s"), 5), plannedLaneMove(QString("B"), QString("s"), 900)},
         QString("s"), true},
        {{plannedLaneMove(QString("B"), composed)}, decomposed, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(laneDropIsReorder(cases[i].moves, "B", cases[i].stage), cases[i].reorder) << "case " << i;
}

} // namespace
} // namespace zelvo
