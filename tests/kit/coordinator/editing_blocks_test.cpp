/*
 * Turns loose cards, a bare point or a plain group into a flow or calendar block, and blocks back
 * into plain groups. The tests follow where the block lands, how its members are ordered, what is
 * selected and what the undo entry says. Rows captured before an edit are compared with the rows
 * after an undo, a refusal or a failed write, which must leave no trace. They are captured after
 * the fixture's layout has settled, so that a difference points to the edit itself.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

using Kind = GroupRecord::Kind;

class EditingBlocksTest : public EditingFixture
{
protected:
    std::optional<GroupRecord> onlyNewGroup(const Rows &before) const
    {
        for (const GroupRecord &group : groups()) {
            if (std::none_of(before.groups.begin(), before.groups.end(),
                             [&](const GroupRecord &g) { return g.id == group.id; }))
                return group;
        }
        return std::nullopt;
    }
    // Lists only the cards without a slot, which is where cards land when a block is made around
    // them. Child groups are not included.
    QStringList laneOrder(const QString &blockId) const
    {
        std::vector<CardRecord> members;
        for (const CardRecord &card : cards()) {
            if (card.groupId == blockId && !card.slot)
                members.push_back(card);
        }
        std::sort(members.begin(), members.end(),
                  [](const CardRecord &a, const CardRecord &b) { return a.slotOrder < b.slotOrder; });
        QStringList ids;
        for (const CardRecord &card : members)
            ids.append(card.id);
        return ids;
    }
};

TEST_F(EditingBlocksTest, AFlowBlockAroundCardsTakesThemInReadingOrderAndOneUndoTakesItBack)
{
    const QString right = card({}, 400, 0), left = card({}, 0, 0), below = card({}, 0, 300);
    const QString other = card({}, 2000, 2000);
    const Rows before = settledRows();
    c().selection().selectCards({left, right, below});

    // The ids arrive in a set, so the order inside the block can only come from the cards'
    // positions. The unknown id is skipped and does not fail the request.
    const std::optional<QString> blockId = c().blockEditing().createBlock(QSet<QString>{right, left, below, "NO-SUCH"}, Kind::Flow);
    ASSERT_TRUE(blockId);
    const GroupRecord block = *groupRow(*blockId);
    EXPECT_EQ(block.name, "流程");
    EXPECT_EQ(block.kind, Kind::Flow);
    // Stops the test here if there is no configuration, because the loop below dereferences it.
    ASSERT_TRUE(block.blockConfig);
    QStringList stageNames;
    for (const BlockConfig::Stage &stage : block.blockConfig->stages)
        stageNames.append(stage.name);
    EXPECT_EQ(stageNames, (QStringList{"待处理", "处理中", "已归档"}));
    // Rows go from top to bottom and each from left to right: (0, 0), then (400, 0), then (0,
    // 300).
    EXPECT_EQ(laneOrder(*blockId), (QStringList{left, right, below}));
    EXPECT_EQ(cardRow(other)->groupId, std::nullopt);
    EXPECT_EQ(c().selection().selectedGroupId(), blockId);
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    EXPECT_EQ(labels(), QStringList{"新建框架「流程」"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::CreateGroup);

    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlocksTest, ABlockFromCardsStartsAtItsCardsCornerEvenBesideOtherContent)
{
    // Cards at the left of a group: the block's lanes may spread over the group; it still starts where its cards lay.
    const QString group = namedGroup("Existing", {}, QRectF(400, 0, 400, 400));
    card(group, 412, 43);
    const QString a = card({}, 0, 0), b = card({}, 0, 212);
    // Gets the coordinator running before the rows are read, so that anything it writes on
    // starting belongs to the baseline.
    c();
    const Rows before = rows();

    const std::optional<QString> blockId = c().blockEditing().createBlock(QSet<QString>{a, b}, Kind::Flow);
    ASSERT_TRUE(blockId);
    const GroupRecord block = *groupRow(*blockId);
    // The bounds of the cards where they lay: 12 to the left of them and a header above.
    EXPECT_EQ(QPointF(block.x, block.y), QPointF(-12, -43));
    EXPECT_EQ(laneOrder(*blockId), (QStringList{a, b}));
    for (const QString &id : {a, b})
        EXPECT_GE(cardRow(id)->y, block.y);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlocksTest, RefusedRequestsMakeNoBlock)
{
    const QString a = card();
    const QString plain = namedGroup("Plain", {}, QRectF(600, 0, 300, 300));
    const Rows before = settledRows();
    EXPECT_EQ(c().blockEditing().createBlock(QSet<QString>{"NO-SUCH"}, Kind::Flow), std::nullopt);
    EXPECT_EQ(c().blockEditing().createBlock(QSet<QString>{}, Kind::Flow), std::nullopt);
    // Plain is a group kind but not a block kind, so it is refused even with a valid card, and
    // likewise for a block at a point.
    EXPECT_EQ(c().blockEditing().createBlock(QSet<QString>{a}, Kind::Plain), std::nullopt);
    EXPECT_EQ(c().blockEditing().createBlock(Kind::Plain, QPointF(0, 0)), std::nullopt);
    SessionStore(queue).archive(sessionId, at(1));
    // The coordinator has already been used in this test, so it is dropped after archiving and the
    // next c() starts from the archived space.
    coordinator.reset();
    EXPECT_EQ(c().blockEditing().createBlock(QSet<QString>{a}, Kind::Flow), std::nullopt);
    EXPECT_EQ(c().blockEditing().createBlock(Kind::Calendar, QPointF(0, 0)), std::nullopt);
    c().blockEditing().convertGroup(plain, Kind::Flow);
    // One comparison at the end covers all the refusals, those before the archiving as well as
    // those after it.
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingBlocksTest, ANewBlockAtAPointOverCardsGoesBelowThemAndCoversNothing)
{
    // Ten loose cards (162 × 192) in two rows of five around the point, and a group beside them.
    QList<QRectF> content;
    for (int i = 0; i < 10; ++i) {
        // The remainder gives the column and the quotient the row, with 20 between neighbours:
        // card 7 is in column 2 of row 1, at (200 + 364, 100 + 212) = (564, 312).
        const QPointF at(200 + 182 * (i % 5), 100 + 212 * (i / 5));
        card({}, at.x(), at.y());
        content.append(QRectF(at, QSizeF(162, 192)));
    }
    const QRectF beside(1200, 0, 300, 500);
    namedGroup("Beside", {}, beside);
    content.append(beside);
    // This point lies in the gap between the two rows, which runs from y 292 to 312, so a block
    // centred on it would cover cards of both.
    const QPointF centre(600, 300);
    for (const Kind kind : {Kind::Flow, Kind::Calendar}) {
        SCOPED_TRACE(int(kind));
        const std::optional<QString> blockId = c().blockEditing().createBlock(kind, centre);
        ASSERT_TRUE(blockId);
        const GroupRecord block = *groupRow(*blockId);
        const QRectF frame(block.x, block.y, block.w, block.h);
        // as_const keeps the range loop from detaching the list, which would copy it.
        for (const QRectF &other : std::as_const(content))
            EXPECT_FALSE(frame.intersects(other)) << other.x() << "," << other.y();
        // Left-aligned with what lies there, 40 below its lowest edge.
        EXPECT_DOUBLE_EQ(block.x, 200);
        // The second row ends at 100 + 212 + 192 = 504, just below the neighbouring group's 500,
        // so the cards set the lowest edge and the block starts at 544.
        EXPECT_DOUBLE_EQ(block.y, 100 + 212 + 192 + 40);
        // Without this undo the flow block would still be lying there when the calendar block
        // looks for its place.
        undoLast();
    }
}

TEST_F(EditingBlocksTest, ACalendarBlockAtAPointIsCentredOnItAndStartsOnTheLocalDay)
{
    const Rows before = settledRows();
    const std::optional<QString> blockId = c().blockEditing().createBlock(Kind::Calendar, QPointF(1000, 500));
    ASSERT_TRUE(blockId);
    const GroupRecord block = *groupRow(*blockId);
    EXPECT_EQ(block.name, "日历");
    // Nothing lies around the point here, so the block is centred on it and does not move below
    // other content.
    EXPECT_DOUBLE_EQ(block.x + block.w / 2, 1000);
    EXPECT_DOUBLE_EQ(block.y + block.h / 2, 500);
    EXPECT_GT(block.w, 0);
    ASSERT_TRUE(block.blockConfig && block.blockConfig->calendar);
    EXPECT_TRUE(block.blockConfig->stages.isEmpty());
    // Both sides use the fixture's clock, so the result does not depend on the day on which the
    // test runs.
    EXPECT_EQ(block.blockConfig->calendar->weekStart, CalendarDay::today(*clock));
    EXPECT_EQ(c().selection().selectedGroupId(), blockId);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlocksTest, AFailureAfterTheCardsMovedInPutsTheGroupingBack)
{
    const QString a = card({}, 0, 0), b = card({}, 300, 0);
    const QString expanded = card({}, 900, 900);
    execute("UPDATE cards SET display_mode = 'preview' WHERE id = ?", {expanded});
    const Rows before = settledRows();
    // Closing the selected previews is the first write after the cards have moved into the block.
    failWritesWhere("cards", "UPDATE",
                    QString("OLD.id = '%1' AND NEW.display_mode <> OLD.display_mode").arg(expanded));
    // The expanded card is selected but not passed to createBlock, so only the closing of previews
    // touches it. The failing condition needs a change of its display mode, which lets the writes
    // that move a and b go through first.
    c().selection().selectCards({a, b, expanded});

    EXPECT_EQ(c().blockEditing().createBlock(QSet<QString>{a, b}, Kind::Flow), std::nullopt);
    // The moves that had already succeeded must be rolled back too, not just the write that
    // failed.
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingBlocksTest, ConvertingAGroupLabelsItsKindAndClosesWhatABlockCannotShow)
{
    const QString top = namedGroup("Top", {}, QRectF(0, 0, 800, 800));
    const QString child = namedGroup("Child", top, QRectF(20, 60, 300, 300));
    const QString inChild = card(child, 40, 120), own = card(top, 400, 100);
    // One preview sits directly in the group and one in its child, so the conversion has to reach
    // both levels.
    execute("UPDATE cards SET display_mode = 'preview' WHERE id IN (?, ?)", {inChild, own});
    const QString other = namedGroup("Other", {}, QRectF(2000, 0, 300, 300));
    card(other, 2020, 60);
    const Rows before = settledRows();

    c().blockEditing().convertGroup(child, Kind::Flow); // a child group is never converted
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    c().blockEditing().convertGroup(top, Kind::Flow);
    EXPECT_EQ(groupRow(top)->kind, Kind::Flow);
    // The child group stays a member but is collapsed, and the card inside it leaves its preview
    // as well.
    EXPECT_TRUE(groupRow(child)->collapsed);
    EXPECT_EQ(cardRow(inChild)->displayMode, CardRecord::DisplayMode::Normal);
    EXPECT_EQ(cardRow(own)->displayMode, CardRecord::DisplayMode::Normal);
    c().blockEditing().convertGroup(top, Kind::Calendar); // already a block
    // A count of one covers both refusals: the child group before the conversion and the existing
    // block after it.
    EXPECT_EQ(labels().size(), 1);
    undoLast();
    EXPECT_EQ(rows(), before);

    c().blockEditing().convertGroup(other, Kind::Calendar);
    EXPECT_EQ(groupRow(other)->kind, Kind::Calendar);
    // The conversion of Top is still listed although it was undone, so both labels are expected.
    EXPECT_EQ(labels(), (QStringList{"转换为流程框架「Top」", "转换为日历框架「Other」"}));
}

TEST_F(EditingBlocksTest, BackToAPlainGroupFlowKeepsPlacesAndCalendarStacksItsMembers)
{
    const QString emptyFlow = namedGroup("Empty", {}, QRectF(0, 0, 600, 400), "flow", R"({"stages":[]})");
    const QString flow = namedGroup("Flow", {}, QRectF(0, 1000, 600, 400), "flow", R"({"stages":[]})");
    const QString flowCard = card(flow, 30, 1070);
    const QString calendar = namedGroup("Cal", {}, QRectF(2000, 0, 600, 400), "calendar",
                                        R"({"calendar":{"mode":"month","weekStart":"2024-05-01"},"stages":[]})");
    const QString bare = namedGroup("Bare", calendar, QRectF(2100, 300, 100, 100));
    const QString calendarCard = card(calendar, 2050, 50);
    settledRows();

    c().blockEditing().convertBlockToPlainGroup(emptyFlow);
    // A flow block without members adds no undo entry.
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    // Read after the layout has settled, so the comparison is with the place the lane gave the
    // card and not with the position it was created at.
    const CardRecord flowCardBefore = *cardRow(flowCard);
    c().blockEditing().convertBlockToPlainGroup(flow);
    EXPECT_EQ(groupRow(flow)->kind, Kind::Plain);
    EXPECT_EQ(cardRow(flowCard)->x, flowCardBefore.x);
    EXPECT_EQ(cardRow(flowCard)->y, flowCardBefore.y);

    c().blockEditing().convertBlockToPlainGroup(calendar);
    const GroupRecord converted = *groupRow(calendar);
    const GroupRecord child = *groupRow(bare);
    EXPECT_EQ(converted.kind, Kind::Plain);
    // The child has no cards, so it shrinks from 100 × 100 to 24 × 55. Its corner is the
    // calendar's (2000, 0) moved by 12 and 43, the same inset that a block made around cards uses.
    EXPECT_EQ(QRectF(child.x, child.y, child.w, child.h), QRectF(2012, 43, 24, 55));
    const CardRecord placed = *cardRow(calendarCard);
    // The card's y is 43 + 55 + 20 = 118; its earlier place in the calendar is not kept, unlike
    // that of the flow card.
    EXPECT_EQ(QPointF(placed.x, placed.y), QPointF(2012, 43 + 55 + 20)); // below the child, 20 apart
    EXPECT_DOUBLE_EQ(converted.x, 2000);
    EXPECT_DOUBLE_EQ(converted.y, 0);
    // The corner stays where it was while the width drops from 600 to 186, one card of 162 plus 12
    // on each side.
    EXPECT_DOUBLE_EQ(converted.w, 162 + 24);
    EXPECT_EQ(labels(), (QStringList{"转换为普通组「Flow」", "转换为普通组「Cal」"}));
}

} // namespace
} // namespace zelvo::test
