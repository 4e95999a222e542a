/*
 * Checks where cards and groups are drawn for a given CanvasSnapshot: card sizes, block layouts,
 * thumbnail tiles, calendar rows and the slot under a point. The tests fill a snapshot first and
 * then build DrawnFrames from it, or call static forms that take the snapshot as an argument.
 * Expected values are fixed numbers or the result of the layout code that the frames have to agree
 * with, such as FlowBlockLayout and GroupThumbnailLayout. The last test compares the indexed
 * answers with a plain scan over a larger snapshot.
 */
#include "kit/canvas_view/drawn_frames.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "tests/kit/canvas_model/canvas_fixtures.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::makeCard;
using test::makeGroup;
using test::makeRef;

// Makes the card alone and adds no reference to a snapshot. A test that wants one inserts it into
// refsById under the card's fileRefId.
CardRecord cardWithRef(const QString &id, std::optional<QString> group, double x, double y,
                       CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal)
{
    CardRecord card = makeCard(id, std::move(group), x, y);
    card.displayMode = mode;
    return card;
}

TEST(DrawnFramesTest, CardSizeFollowsTheAspectRatioAndDisplayMode)
{
    using Mode = CardRecord::DisplayMode;
    struct Case
    {
        const char *name;
        std::optional<double> aspectRatio; // nothing: the reference is missing from the snapshot
        bool hasRef;
        Mode mode;
        QSizeF size;
    };
    // At width 162 an aspect of 4 gives a height of 40.5, which is raised to 90, and 0.25 gives
    // 648, which is cut to 320. Both expected card heights are 30 more than that: 120 and 350.
    // Zero and negative aspects have to give the same size as a missing reference in the same
    // mode.
    const Case cases[] = {
        {"missing reference, normal", std::nullopt, false, Mode::Normal, {162, 146}},
        {"missing reference, preview", std::nullopt, false, Mode::Preview, {480, 670}},
        {"zero aspect counts as none", 0.0, true, Mode::Normal, {162, 146}},
        {"negative aspect counts as none", -2.0, true, Mode::Preview, {480, 670}},
        {"very wide is raised to 90", 4.0, true, Mode::Normal, {162, 120}},
        {"very tall is cut to 320", 0.25, true, Mode::Normal, {162, 350}},
        {"preview of a wide picture", 4.0, true, Mode::Preview, {480, 270}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasSnapshot snapshot;
        snapshot.groups << makeGroup(QStringLiteral("G"));
        snapshot.cards << cardWithRef(QStringLiteral("C"), QStringLiteral("G"), 10, 20, c.mode);
        if (c.hasRef)
            snapshot.refsById.insert(QStringLiteral("ref-C"),
                                     makeRef(QStringLiteral("ref-C"), QStringLiteral("/c"), FileType::Image,
                                             std::nullopt, c.aspectRatio));
        EXPECT_EQ(DrawnFrames::directCardFrames(QStringLiteral("G"), snapshot),
                  QList<QRectF>{QRectF(QPointF(10, 20), c.size)});
    }
}

TEST(DrawnFramesTest, DirectCardFramesLeaveOutCardsOfChildGroups)
{
    CanvasSnapshot snapshot;
    snapshot.groups << makeGroup(QStringLiteral("P")) << makeGroup(QStringLiteral("K"), QStringLiteral("P"));
    // Card k sits between a and b in the list, so the result shows both that a child group's card
    // is skipped and that the others keep their snapshot order.
    snapshot.cards << makeCard(QStringLiteral("a"), QStringLiteral("P"), 0, 0)
                   << makeCard(QStringLiteral("k"), QStringLiteral("K"), 500, 0)
                   << makeCard(QStringLiteral("b"), QStringLiteral("P"), 200, 0)
                   << makeCard(QStringLiteral("loose"), std::nullopt, 900, 0);
    const DrawnFrames frames(snapshot);
    EXPECT_EQ(frames.directCardFrames(QStringLiteral("P")),
              (QList<QRectF>{QRectF(0, 0, 162, 146), QRectF(200, 0, 162, 146)}));
    EXPECT_TRUE(frames.directCardFrames(QStringLiteral("nobody")).isEmpty());
    // Has to stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(frames.childGroups(QStringLiteral("P")).size(), 1);
    EXPECT_EQ(frames.childGroups(QStringLiteral("P")).front()->id, QStringLiteral("K"));
}

TEST(DrawnFramesTest, BlockLayoutOnlyForConfiguredBlocksAndChildGroupsTakeACollapsedBox)
{
    CanvasSnapshot snapshot;
    GroupRecord plain = makeGroup(QStringLiteral("plain"));
    // A flow block without blockConfig, so it must give no layout, just like the plain group. Of
    // the two flow blocks, only the one below gets a configuration.
    GroupRecord bare = makeGroup(QStringLiteral("bare"), std::nullopt, GroupRecord::Kind::Flow);
    GroupRecord flow = makeGroup(QStringLiteral("flow"), std::nullopt, GroupRecord::Kind::Flow);
    flow.x = 100;
    flow.y = 50;
    flow.blockConfig = BlockConfig({{QStringLiteral("s1"), QStringLiteral("One")}});
    GroupRecord child = makeGroup(QStringLiteral("child"), QStringLiteral("flow"));
    child.w = 900; // expanded and large: still a 162 × 146 item
    child.h = 700;
    child.slot = QStringLiteral("s1");
    CardRecord card = makeCard(QStringLiteral("c"), QStringLiteral("flow"));
    card.slot = QStringLiteral("s1");
    // The list stores copies, so each record has to be complete before this line.
    snapshot.groups << plain << bare << flow << child;
    snapshot.cards << card;

    const DrawnFrames frames(snapshot);
    EXPECT_EQ(frames.flowLayoutResult(plain), std::nullopt);
    EXPECT_EQ(frames.flowLayoutResult(bare), std::nullopt);
    const auto layout = frames.flowLayoutResult(flow);
    ASSERT_TRUE(layout);
    // The expected input is the card first and then the child group, which enters at
    // collapsedGroupSize whatever its own w and h. The layout starts at the flow group's x and y,
    // 100 and 50.
    const QList<FlowBlockLayout::Item> items{
        {QStringLiteral("c"), false, QStringLiteral("s1"), 0, QSizeF(162, 146)},
        {QStringLiteral("child"), true, QStringLiteral("s1"), 0, DrawnFrames::collapsedGroupSize},
    };
    EXPECT_EQ(*layout, FlowBlockLayout::layout(QPointF(100, 50), *flow.blockConfig, items));
    // The comparison above would follow any change of collapsedGroupSize; this one ties the drawn
    // size to 162 × 146.
    EXPECT_EQ(layout->itemFrames.value(QStringLiteral("child")).size(), QSizeF(162, 146));
}

TEST(DrawnFramesTest, RenderedCardFrameDependsOnWhatHoldsTheCard)
{
    CanvasSnapshot snapshot;
    // A calendar block without configuration has no layout: its cards are calendar rows.
    snapshot.groups << makeGroup(QStringLiteral("cal"), std::nullopt, GroupRecord::Kind::Calendar);
    GroupRecord host = makeGroup(QStringLiteral("host"));
    // With this style the card is drawn where the thumbnail layout puts it, not by its own x and
    // y.
    host.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    host.x = 1000;
    snapshot.groups << host;
    snapshot.cards << makeCard(QStringLiteral("row"), QStringLiteral("cal"), 5, 6)
                   << makeCard(QStringLiteral("tile"), QStringLiteral("host"), 1010, 60)
                   << makeCard(QStringLiteral("loose"), std::nullopt, 7, 8);

    const DrawnFrames frames(snapshot);
    EXPECT_EQ(frames.renderedCardFrame(snapshot.cards[0]), QRectF(5, 6, 126, 28));
    const auto tiles = GroupThumbnailLayout::layouts(snapshot, {QStringLiteral("host")});
    // value() returns an empty rectangle for a missing key, so without this check two missing
    // frames could compare equal.
    ASSERT_TRUE(tiles.value(QStringLiteral("host")).cardFrames.contains(QStringLiteral("tile")));
    EXPECT_EQ(frames.renderedCardFrame(snapshot.cards[1]),
              tiles.value(QStringLiteral("host")).cardFrames.value(QStringLiteral("tile")));
    EXPECT_EQ(frames.renderedCardFrame(snapshot.cards[1]).size(), QSizeF(80, 80));
    EXPECT_EQ(frames.renderedCardFrame(snapshot.cards[2]), QRectF(7, 8, 162, 146));
    EXPECT_EQ(DrawnFrames::renderedCardFrame(snapshot.cards[1], snapshot), frames.renderedCardFrame(snapshot.cards[1]));
}

TEST(DrawnFramesTest, CardsByIdKeepsTheFirstOfTwoWithOneId)
{
    CanvasSnapshot snapshot;
    snapshot.cards << makeCard(QStringLiteral("x"), std::nullopt, 1, 1) << makeCard(QStringLiteral("x"), std::nullopt, 2, 2);
    // Inserting each card in turn into a hash would keep the later one and give 2.
    EXPECT_EQ(DrawnFrames::cardsById(snapshot).value(QStringLiteral("x")).x, 1);
}

TEST(DrawnFramesTest, ReferenceSlotsOfPlainFlowAndCalendarBlocks)
{
    CanvasSnapshot snapshot;
    GroupRecord plain = makeGroup(QStringLiteral("plain"));
    GroupRecord bare = makeGroup(QStringLiteral("bare"), std::nullopt, GroupRecord::Kind::Calendar);
    GroupRecord flow = makeGroup(QStringLiteral("flow"), std::nullopt, GroupRecord::Kind::Flow);
    flow.blockConfig =
        BlockConfig({{QStringLiteral("focus:todo"), QStringLiteral("To do")}, {QStringLiteral("done"), QStringLiteral("Done")}});
    GroupRecord calendar = makeGroup(QStringLiteral("cal"), std::nullopt, GroupRecord::Kind::Calendar);
    calendar.x = 3000;
    BlockConfig calendarConfig;
    calendarConfig.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                         *CalendarDay::fromRawValue(u"2026-12-14"));
    calendar.blockConfig = calendarConfig;
    snapshot.groups << plain << bare << flow << calendar;
    const DrawnFrames frames(snapshot);

    // For the same point, a plain group gives true without a slot, while a calendar block without
    // configuration gives false.
    EXPECT_EQ(frames.referenceSlot({5, 5}, plain), (ReferenceSlot{true, std::nullopt}));
    EXPECT_EQ(frames.referenceSlot({5, 5}, bare), (ReferenceSlot{false, std::nullopt}));

    const auto flowLanes = frames.flowLayoutResult(flow)->laneFrames;
    // Two configured lanes give three frames, because a lane without a slot comes first.
    ASSERT_EQ(flowLanes.size(), 3);
    EXPECT_EQ(frames.referenceSlot(flowLanes[0].center(), flow), (ReferenceSlot{true, std::nullopt}));
    EXPECT_EQ(frames.referenceSlot(flowLanes[1].center(), flow), (ReferenceSlot{true, QStringLiteral("todo")}));
    EXPECT_EQ(frames.referenceSlot(flowLanes[2].center(), flow), (ReferenceSlot{true, QStringLiteral("done")}));
    // A point outside the lanes still gives true, with no slot.
    EXPECT_EQ(frames.referenceSlot({-500, -500}, flow), (ReferenceSlot{true, std::nullopt}));

    // Week view: unsorted, "earlier", seven days from Monday 14 December, "later".
    const auto calendarLanes = frames.flowLayoutResult(calendar)->laneFrames;
    // 1 + 1 + 7 + 1 = 10 lanes, so index 2 is the Monday and index 8 the Sunday, 2026-12-20. The
    // outer lanes at 1 and 9 return their slot name but give false.
    ASSERT_EQ(calendarLanes.size(), 10);
    EXPECT_EQ(frames.referenceSlot(calendarLanes[0].center(), calendar), (ReferenceSlot{true, std::nullopt}));
    EXPECT_EQ(frames.referenceSlot(calendarLanes[1].center(), calendar), (ReferenceSlot{false, QStringLiteral("earlier")}));
    EXPECT_EQ(frames.referenceSlot(calendarLanes[2].center(), calendar), (ReferenceSlot{true, QStringLiteral("2026-12-14")}));
    EXPECT_EQ(frames.referenceSlot(calendarLanes[9].center(), calendar), (ReferenceSlot{false, QStringLiteral("later")}));
}

// The index answers what a scan of the whole snapshot per group answers.
TEST(DrawnFramesTest, IndexedFramesMatchAScanPerGroup)
{
    CanvasSnapshot snapshot;
    for (int g = 0; g < 12; ++g) {
        // g6 to g11 become children of g0 to g5, so half the groups have child groups whose cards
        // must stay out of their direct frames.
        GroupRecord group = makeGroup(QStringLiteral("g%1").arg(g), g >= 6 ? std::optional(QStringLiteral("g%1").arg(g - 6))
                                                                         : std::nullopt);
        snapshot.groups << group;
    }
    for (int i = 0; i < 300; ++i) {
        // 7 and 13 share no factor, so the cards go round all 13 values: 300 = 23 × 13 + 1 gives
        // g0 24 cards and the other groups 23 each, and leaves 23 loose.
        const int g = (i * 7) % 13; // 12 means loose
        CardRecord card = makeCard(QStringLiteral("c%1").arg(i), g < 12 ? std::optional(QStringLiteral("g%1").arg(g))
                                                                        : std::nullopt,
                                   i * 3.5, i % 17);
        // Every fifth card is a preview and every third has a reference; as 5 and 3 share no
        // factor, all four combinations occur. The aspects run through 0.5, 1.5, 2.5 and 3.5.
        card.displayMode = i % 5 == 0 ? CardRecord::DisplayMode::Preview : CardRecord::DisplayMode::Normal;
        if (i % 3 == 0)
            snapshot.refsById.insert(card.fileRefId, makeRef(card.fileRefId, QStringLiteral("/f"), FileType::Image,
                                                             std::nullopt, 0.5 + (i % 4)));
        snapshot.cards << card;
    }
    const DrawnFrames frames(snapshot);
    for (const GroupRecord &group : snapshot.groups) {
        QList<QRectF> scanned;
        for (const CardRecord &card : snapshot.cards) {
            // groupId is optional and an unset one equals no id, so loose cards drop out here.
            if (card.groupId == group.id) {
                const auto ref = snapshot.refsById.constFind(card.fileRefId);
                const std::optional<double> aspect =
                    ref == snapshot.refsById.cend() ? std::nullopt : ref->aspectRatio;
                scanned << QRectF(QPointF(card.x, card.y), CanvasLayout::cardSize(aspect, card.displayMode));
            }
        }
        // List equality also compares the order, so the index has to keep the snapshot's card
        // order within each group.
        EXPECT_EQ(frames.directCardFrames(group.id), scanned) << group.id.toStdString();
        EXPECT_EQ(frames.childGroups(group.id).size(), GroupHierarchy::children(group.id, snapshot.groups).size());
    }
}

} // namespace
} // namespace zelvo
