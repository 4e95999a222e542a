#include "kit/coordinator/core/viewport_first_snapshot.h"

#include <gtest/gtest.h>

#include <QSet>

namespace zelvo {
namespace {

/// A large space of loose cards on a grid of 200 x 200 cells, 50 to a row, far from the origin; the cases add what
/// they look at near the origin.
class ViewportFirstSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < ViewportFirstSnapshot::minimumCards; ++i)
            addCard(QStringLiteral("far%1").arg(i), 10000 + (i % 50) * 200.0, 10000 + (i / 50) * 200.0);
    }

    CardRecord &addCard(const QString &id, double x, double y, std::optional<QString> group = {})
    {
        FileRefRecord ref;
        ref.id = QStringLiteral("r-") + id;
        ref.currentPath = QStringLiteral("/files/") + id;
        ref.aspectRatio = 1.0;
        snapshot.refsById.insert(ref.id, ref);
        CardRecord card;
        card.id = id;
        card.fileRefId = ref.id;
        card.groupId = std::move(group);
        card.x = x;
        card.y = y;
        snapshot.cards.append(card);
        return snapshot.cards.last();
    }

    GroupRecord &addGroup(const QString &id, QRectF frame, std::optional<QString> parent = {})
    {
        GroupRecord group;
        group.id = id;
        group.parentId = std::move(parent);
        group.x = frame.x();
        group.y = frame.y();
        group.w = frame.width();
        group.h = frame.height();
        snapshot.groups.append(group);
        return snapshot.groups.last();
    }

    static QSet<QString> cardIds(const CanvasSnapshot &part)
    {
        QSet<QString> ids;
        for (const CardRecord &card : part.cards)
            ids.insert(card.id);
        return ids;
    }

    static QSet<QString> groupIds(const CanvasSnapshot &part)
    {
        QSet<QString> ids;
        for (const GroupRecord &group : part.groups)
            ids.insert(group.id);
        return ids;
    }

    CanvasSnapshot snapshot;
    const QRectF shown{0, 0, 1000, 1000};
};

// The cards under the rectangle, with the groups they are in and those groups' ancestors; no card or group away from
// it, and the references of the cards it keeps alone.
TEST_F(ViewportFirstSnapshotTest, KeepsTheCardsUnderTheRectangleWithTheirGroups)
{
    addGroup(QStringLiteral("outer"), QRectF(-50, -50, 1100, 600));
    addGroup(QStringLiteral("inner"), QRectF(0, 0, 400, 400), QStringLiteral("outer"));
    addGroup(QStringLiteral("away"), QRectF(5000, 5000, 400, 400));
    addCard(QStringLiteral("loose"), 500, 600);
    addCard(QStringLiteral("nested"), 100, 100, QStringLiteral("inner"));
    addCard(QStringLiteral("edge"), -100, -100); // its frame reaches into the rectangle
    addCard(QStringLiteral("inAway"), 5050, 5050, QStringLiteral("away"));

    const std::optional<CanvasSnapshot> part = ViewportFirstSnapshot::cut(snapshot, shown);
    ASSERT_TRUE(part);
    EXPECT_EQ(cardIds(*part), (QSet<QString>{"loose", "nested", "edge"}));
    EXPECT_EQ(groupIds(*part), (QSet<QString>{"outer", "inner"}));
    EXPECT_EQ(QSet<QString>(part->refsById.keyBegin(), part->refsById.keyEnd()),
              (QSet<QString>{"r-loose", "r-nested", "r-edge"}));
    // In the snapshot's order.
    QStringList order;
    for (const CardRecord &card : part->cards)
        order.append(card.id);
    EXPECT_EQ(order, (QStringList{"loose", "nested", "edge"}));
}

// A group that does not show its cards where their rows put them is drawn whole, with its child groups and their
// cards, wherever they lie.
TEST_F(ViewportFirstSnapshotTest, AGroupThatDrawsItsCardsItselfComesWhole)
{
    struct Case
    {
        const char *name;
        void (*shape)(GroupRecord &);
    };
    for (const Case &c : {Case{"collapsed", [](GroupRecord &g) { g.collapsed = true; }},
                          Case{"thumbnails", [](GroupRecord &g) { g.displayStyle = GroupRecord::DisplayStyle::Thumbnails; }},
                          Case{"flow block", [](GroupRecord &g) { g.kind = GroupRecord::Kind::Flow; }}}) {
        SCOPED_TRACE(c.name);
        snapshot = {};
        SetUp();
        c.shape(addGroup(QStringLiteral("special"), QRectF(800, 800, 3000, 3000)));
        addGroup(QStringLiteral("child"), QRectF(3000, 3000, 500, 500), QStringLiteral("special"));
        addCard(QStringLiteral("member"), 3500, 3500, QStringLiteral("special"));
        addCard(QStringLiteral("childMember"), 3100, 3100, QStringLiteral("child"));

        const std::optional<CanvasSnapshot> part = ViewportFirstSnapshot::cut(snapshot, shown);
        ASSERT_TRUE(part);
        EXPECT_EQ(cardIds(*part), (QSet<QString>{"member", "childMember"}));
        EXPECT_EQ(groupIds(*part), (QSet<QString>{"special", "child"}));
    }
}

// A link that reaches a shown file is drawn with the card at its other end; links and relations between files away
// from the rectangle are not there.
TEST_F(ViewportFirstSnapshotTest, LinksComeWithTheCardsAtTheirOtherEnds)
{
    addCard(QStringLiteral("here"), 10, 10);
    addCard(QStringLiteral("linkedAway"), 8000, 100);
    addCard(QStringLiteral("relatedAway"), 8000, 400);
    AssociationRecord reaching;
    reaching.id = QStringLiteral("a1");
    reaching.fromRefId = QStringLiteral("r-here");
    reaching.toRefId = QStringLiteral("r-linkedAway");
    AssociationRecord elsewhere;
    elsewhere.id = QStringLiteral("a2");
    elsewhere.fromRefId = QStringLiteral("r-far1");
    elsewhere.toRefId = QStringLiteral("r-far2");
    snapshot.associations = {reaching, elsewhere};
    RelationGroupWithMembers related;
    related.group.id = QStringLiteral("rel");
    RelationMemberRecord first;
    first.refId = QStringLiteral("r-here");
    RelationMemberRecord second;
    second.refId = QStringLiteral("r-relatedAway");
    related.members = {first, second};
    snapshot.relationGroups = {related};

    const std::optional<CanvasSnapshot> part = ViewportFirstSnapshot::cut(snapshot, shown);
    ASSERT_TRUE(part);
    EXPECT_EQ(cardIds(*part), (QSet<QString>{"here", "linkedAway", "relatedAway"}));
    ASSERT_EQ(part->associations.size(), 1);
    EXPECT_EQ(part->associations.first().id, QStringLiteral("a1"));
    EXPECT_EQ(part->relationGroups.size(), 1);
}

// Nothing is cut from a small space, nor where the part would hold most of the space.
TEST_F(ViewportFirstSnapshotTest, SmallSpacesAndMostlyShownSpacesAreDrawnWhole)
{
    CanvasSnapshot small;
    small.cards = snapshot.cards.mid(0, ViewportFirstSnapshot::minimumCards - 1);
    small.refsById = snapshot.refsById;
    EXPECT_FALSE(ViewportFirstSnapshot::cut(small, QRectF(10000, 10000, 1000, 1000)));
    EXPECT_FALSE(ViewportFirstSnapshot::cut(snapshot, QRectF(9000, 9000, 12000, 10000))) << "every card shown";
    EXPECT_FALSE(ViewportFirstSnapshot::cut(snapshot, QRectF())) << "a view without a size";
    EXPECT_TRUE(ViewportFirstSnapshot::cut(snapshot, QRectF(10000, 10000, 1000, 1000)));
}

} // namespace
} // namespace zelvo
