#include "kit/coordinator/core/group_reflow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QHash>
#include <QPointF>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo::test {
namespace {

struct ReflowRows
{
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refs;
};

// Two arranged top groups, one holding an arranged child whose cards travel with its corner and are then arranged
// again (a card moved twice), and a loose card; cards of the groups interleaved in the rows.
ReflowRows reflowRows()
{
    ReflowRows rows;
    const auto addGroup = [&](const QString &id, std::optional<QString> parent, double x, double y) {
        GroupRecord group;
        group.id = id;
        group.name = id;
        group.parentId = std::move(parent);
        group.x = x;
        group.y = y;
        group.w = 900;
        group.h = 700;
        group.autoArrange = true;
        rows.groups.append(group);
    };
    addGroup("left", {}, 0, 0);
    addGroup("right", {}, 3000, 0);
    addGroup("child", QString("left"), 500, 400);
    rows.groups.last().w = 400;
    rows.groups.last().h = 300;
    const QStringList owners{"left", "child", "right", "child", "left", "", "right", "child"};
    for (qsizetype i = 0; i < owners.size() * 2; ++i) {
        CardRecord card;
        card.id = QStringLiteral("card-%1").arg(i);
        card.fileRefId = "ref-" + card.id;
        const QString &owner = owners.at(i % owners.size());
        if (!owner.isEmpty())
            card.groupId = owner;
        card.x = 37.0 * double(i) + (owner == "right" ? 3000 : owner == "child" ? 520 : 0);
        card.y = 90.0 + 13.0 * double(i % 5) + (owner == "child" ? 400 : 0);
        card.zOrder = 100 + i;
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = "/f/" + card.id + ".png";
        ref.aspectRatio = 0.5 + 0.1 * double(i % 4);
        rows.refs.insert(ref.id, ref);
        rows.cards.append(card);
    }
    return rows;
}

// A re-layout on rows it shares with its caller moves cards without copying the rows: it must end where a re-layout
// on rows of its own ends, leave the caller's rows as they were, and stay right when the cards are asked for between
// two rounds of moves.
TEST(GroupReflowSharedRowsTest, EndsWhereARelayoutOnRowsOfItsOwnEnds)
{
    const ReflowRows rows = reflowRows();
    const QList<CardRecord> asGiven = rows.cards;
    struct Case
    {
        const char *name;
        QStringList first;
        QStringList second;
    };
    const QList<Case> cases{
        {"one group", {"right"}, {}},
        {"a parent, its child's cards travelling and then arranged", {"left", "child"}, {}},
        {"the child first, then its parent", {"child", "left"}, {"right"}},
        {"the same groups again after the cards were asked for", {"left", "child", "right"}, {"child", "left"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        GroupReflow shared(rows.groups, rows.cards, rows.refs);
        GroupReflow own(QList<GroupRecord>(rows.groups.cbegin(), rows.groups.cend()),
                        QList<CardRecord>(rows.cards.cbegin(), rows.cards.cend()), rows.refs);
        for (const QString &groupId : each.first) {
            shared.reflow(groupId, true);
            own.reflow(groupId, true);
        }
        if (!each.second.isEmpty()) {
            EXPECT_EQ(shared.cards(), own.cards());
            for (const QString &groupId : each.second) {
                shared.reflow(groupId, true);
                own.reflow(groupId, true);
            }
        }
        EXPECT_FALSE(shared.plan().cardPositions.isEmpty()) << "the case moves cards";
        EXPECT_EQ(shared.plan().cardPositions, own.plan().cardPositions);
        EXPECT_EQ(shared.plan().frames, own.plan().frames);
        EXPECT_EQ(shared.groups(), own.groups());
        EXPECT_EQ(shared.cards(), own.cards());
        for (const std::pair<QString, QPointF> &planned : shared.plan().cardPositions) {
            const auto moved = std::find_if(shared.cards().cbegin(), shared.cards().cend(),
                                            [&](const CardRecord &card) { return card.id == planned.first; });
            ASSERT_NE(moved, shared.cards().cend());
            EXPECT_EQ(QPointF(moved->x, moved->y), planned.second) << planned.first.toStdString();
        }
        EXPECT_EQ(rows.cards, asGiven) << "the caller's rows are left as they were";
    }
}

} // namespace
} // namespace zelvo::test
