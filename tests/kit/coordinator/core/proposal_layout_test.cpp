// The geometry of new organize groups and the resolution of a proposal's files to cards.

#include "kit/coordinator/core/proposal_layout.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

namespace layout = proposal_layout;

// Builds a group from an id and a frame only; the name, parent and other fields keep their
// defaults, so a case shows just the geometry it depends on.
GroupRecord layoutGroup(const QString &id, QRectF frame)
{
    GroupRecord group;
    group.id = id;
    group.x = frame.x();
    group.y = frame.y();
    group.w = frame.width();
    group.h = frame.height();
    return group;
}

// The position is the card's top left corner, and a nullopt group makes the card a loose one on
// the canvas.
CardRecord layoutCard(const QString &id, const QString &ref, const std::optional<QString> &groupId, QPointF at)
{
    CardRecord card;
    card.id = id;
    card.fileRefId = ref;
    card.groupId = groupId;
    card.x = at.x();
    card.y = at.y();
    return card;
}

// Gives each card the same 162 by 146 whatever its record says, so expected bottoms can be worked
// out by hand: a card at y 900 ends at 1046.
QSizeF normalCard(const CardRecord &) { return {162, 146}; }

TEST(ProposalLayoutTest, NewContentGoesBelowWhatStaysOrWhereTheReorganizedContentWas)
{
    // The two extremes come from different items: the top edge, 20, is that of "Keep", while the
    // left edge, -30, is that of the loose card below. An origin taken from a single item's corner
    // would therefore fail.
    const QList<GroupRecord> groups{layoutGroup("G", QRectF(100, 50, 400, 300)),
                                    layoutGroup("Keep", QRectF(600, 20, 200, 500))};
    const QList<CardRecord> cards{layoutCard("a", "ra", "G", {110, 100}), layoutCard("k", "rk", "Keep", {610, 60}),
                                  layoutCard("loose", "rl", std::nullopt, {-30, 700}),
                                  layoutCard("stay", "rs", std::nullopt, {900, 900})};
    const struct
    {
        const char *name;
        QList<GroupRecord> groups;
        QList<CardRecord> cards;
        QSet<QString> moving;
        // With only "a" moving, x is the leftmost edge of what stays (-30) and y is the lowest
        // bottom plus a gap of 40, so 1086. With all cards moving nothing stays, and the origin is
        // the top left corner of the old content, (-30, 20).
        QPointF expected;
    } cases[] = {
        // "Keep" (bottom 520) and the unmoved loose cards stay; G empties; the lowest bottom is 900 + 146.
        {"other content stays", groups, cards, {"a"}, {-30, 900 + 146 + 40}},
        {"everything is reorganized", groups, cards, {"a", "k", "loose", "stay"}, {-30, 20}},
        {"an empty canvas", {}, {}, {}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout::placementOrigin(c.groups, c.cards, c.moving, normalCard), c.expected);
    }
}

// Items sit 40 apart both ways, and the gap counts towards the row's width: 450 + 40 + 450 = 940
// fits, a third 450 would make 1430 and wraps. The limit is inclusive, as 480 + 40 + 480 = 1000
// stays in one row.
TEST(ProposalLayoutTest, TopItemsPackIntoRowsOfAtMostAThousandPoints)
{
    const struct
    {
        const char *name;
        QList<QSizeF> sizes;
        // A new row starts below the tallest item of the row before, not the last one: 20 + 300 +
        // 40 = 360 in the first case.
        QList<QPointF> expected;
    } cases[] = {
        {"three of 450", {{450, 200}, {450, 300}, {450, 100}}, {{10, 20}, {500, 20}, {10, 20 + 300 + 40}}},
        {"a wide first item stays in its row", {{1500, 100}, {100, 100}}, {{10, 20}, {10, 160}}},
        {"exactly a thousand", {{480, 100}, {480, 100}}, {{10, 20}, {530, 20}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layout::packRows({10, 20}, c.sizes), c.expected);
    }
}

TEST(ProposalLayoutTest, GroupSizesAddTheHeaderOfFortyThreeAndTheirPadding)
{
    const QSizeF card(162, 146);
    // Two cards stand side by side with 20 between them and 24 of padding across, giving 368 by
    // 201.
    EXPECT_EQ(layout::gridLayout({card, card}).groupSize, QSizeF(2 * 162 + 20 + 24, 146 + 43 + 12));
    // Two children of 2 and 3 cards side by side, 12 apart, inside the container's padding and header.
    const double two = 2 * 162 + 20 + 24, three = 3 * 162 + 2 * 20 + 24;
    // The width is 368 + 550 + 12 + 24 = 954. The height counts the header and bottom padding
    // twice, once for the child and once for the container: 256.
    EXPECT_EQ(layout::nestedContainerSize({{card, card}, {card, card, card}}),
              QSizeF(two + three + 12 + 24, 43 + 146 + 43 + 12 + 12));
    // Without children the padding and header still remain, so the size is never zero.
    EXPECT_EQ(layout::nestedContainerSize({}), QSizeF(24, 43 + 12));
}

TEST(ProposalLayoutTest, FilesResolveToTheirOneCardInScope)
{
    OrganizeProposal proposal;
    proposal.groups = {{"g0", "A", {"once", "twice", "unscoped"}, std::nullopt, std::nullopt}};
    proposal.unsorted = {"loose"};
    const QList<CardRecord> cards{layoutCard("c1", "once", std::nullopt, {}),
                                  layoutCard("t1", "twice", std::nullopt, {}),
                                  layoutCard("t2", "twice", std::nullopt, {}),
                                  layoutCard("u1", "unscoped", std::nullopt, {}),
                                  layoutCard("l1", "loose", std::nullopt, {})};
    const struct
    {
        const char *name;
        // Nullopt means no restriction.
        std::optional<QSet<QString>> scope;
        QSet<QString> selected;
        QHash<QString, QString> cardIdByRef;
        // A file with several cards and none selected is reported here instead of being resolved
        // to an arbitrary card; selecting "t2" settles it.
        QSet<QString> multi;
        bool unscoped;
    } cases[] = {
        {"nothing selected", std::nullopt, {}, {{"once", "c1"}, {"unscoped", "u1"}, {"loose", "l1"}}, {"twice"}, false},
        {"one card of a file selected", std::nullopt, {"t2"},
         {{"once", "c1"}, {"twice", "t2"}, {"unscoped", "u1"}, {"loose", "l1"}}, {}, false},
        {"a scope without a file's cards", QSet<QString>{"c1", "t1", "t2", "l1"}, {},
         {{"once", "c1"}, {"loose", "l1"}}, {"twice"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const layout::CardResolution resolution = layout::resolveProposalCards(proposal, cards, c.scope, c.selected);
        EXPECT_EQ(resolution.cardIdByRef, c.cardIdByRef);
        EXPECT_EQ(resolution.multiReferenceRefIds, c.multi);
        EXPECT_EQ(resolution.hasUnscopedRequest, c.unscoped);
    }
}

// Excluding "b" changes "c1", which drops its summary and that of its parent "c"; "c2" and "lone1"
// are left without files and go.
TEST(ProposalLayoutTest, ExcludedFilesLeaveGroupsThatLoseTheirSummariesOrGo)
{
    OrganizeProposal proposal;
    proposal.groups = {{"c", "Container", {}, std::nullopt, QString("all")},
                       {"c1", "Kept", {"a", "b"}, QString("c"), QString("one")},
                       {"c2", "Emptied", {"x"}, QString("c"), QString("two")},
                       {"p", "Plain", {"d"}, std::nullopt, QString("three")},
                       {"lone", "Lone", {}, std::nullopt, std::nullopt},
                       {"lone1", "Gone", {"y"}, QString("lone"), std::nullopt}};
    proposal.unsorted = {"x", "e"};
    // Excluding nothing must give back an equal proposal, summaries included.
    EXPECT_EQ(layout::proposalExcludingRefIds(proposal, {}), proposal);

    const OrganizeProposal filtered = layout::proposalExcludingRefIds(proposal, {"b", "x", "y"});
    QStringList ids;
    for (const OrganizeProposal::Group &group : filtered.groups)
        ids.append(group.id);
    // A container whose every child went goes too.
    EXPECT_EQ(ids, (QStringList{"c", "c1", "p"}));
    EXPECT_EQ(filtered.groups.at(0).summary, std::nullopt) << "a changed child's parent loses its summary";
    EXPECT_EQ(filtered.groups.at(1).fileRefIds, QStringList{"a"});
    EXPECT_EQ(filtered.groups.at(1).summary, std::nullopt);
    // "p" lost no file, so it keeps its summary; it moves from index 3 to 2 because "c2" went.
    EXPECT_EQ(filtered.groups.at(2), proposal.groups.at(3));
    EXPECT_EQ(filtered.unsorted, QStringList{"e"});
}

} // namespace
} // namespace zelvo::test
