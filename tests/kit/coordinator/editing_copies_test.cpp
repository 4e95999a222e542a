/*
 * Checks where copied and moved cards land: loose on the canvas, in a plain group, among thumbnail
 * tiles and on a calendar lane. A test notes the cards present, runs the gesture through card
 * editing, and finds the copies by comparing the ids before and after. Refused gestures must leave
 * both the rows and the canvas undo stack untouched. Tile positions derive from contentX and
 * contentY with a column step of 182 points, the 162-point card and a 20-point gap.
 */
#include "editing_fixture.h"

#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/database/block_config.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "kit/vocabulary/card_reference_placement.h"

#include <limits>

namespace zelvo::test {
namespace {

const QString kCalendarConfig = R"({"calendar":{"mode":"week","weekStart":"2024-05-01"},"stages":[]})";

/// The content origin of a group at (0, 0): the 12-point side margin and the 43-point header.
constexpr double contentX = 12, contentY = 43;

class EditingCopiesTest : public EditingFixture
{
protected:
    /// A top-level plain group drawn as thumbnail tiles.
    QString thumbnailGroup(QRectF frame = QRectF(0, 0, 1000, 600))
    {
        const QString id = namedGroup("Tiles", {}, frame);
        // The style is set directly in the table, so this has to run before the coordinator opens.
        execute("UPDATE groups SET display_style = 'thumbnails' WHERE id = ?", {id});
        return id;
    }
    /// The card ids the last copy created: the cards that were not there before.
    QStringList createdSince(const std::vector<CardRecord> &before)
    {
        QSet<QString> known;
        for (const CardRecord &card : before)
            known.insert(card.id);
        // The result follows the id order of cards(), not the order of creation, so a test with
        // several copies has to sort them by something it knows, such as their position.
        QStringList created;
        for (const CardRecord &card : cards()) {
            if (!known.contains(card.id))
                created.append(card.id);
        }
        return created;
    }
    /// The top-left corner of a 162 × 192 card whose centre lies in the block's lane, 20 points below its top.
    QPointF inLane(const QString &blockId, int lane)
    {
        // Lane frames are not stored; they are computed here from the stored rows and the
        // published file references. Calling c() opens the coordinator if needed, so the block has
        // to exist already.
        const std::vector<GroupRecord> groupRows = groups();
        const std::vector<CardRecord> cardRows = cards();
        const GroupReflow rows(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                               QList<CardRecord>(cardRows.begin(), cardRows.end()),
                               c().publisher().snapshot().refsById);
        const QRectF frame = rows.blockLayout(*rows.group(blockId))->laneFrames.at(lane);
        // Half of 162 × 192 is 81 × 96, so the card's centre sits at the lane's middle, 20 points
        // down. The corner itself lies 76 points above the lane's top, so it is the centre that
        // picks the lane.
        return QPointF(frame.center().x() - 81, frame.top() + 20 - 96);
    }
};

TEST_F(EditingCopiesTest, ALooseCopyLandsWhereDroppedIsSelectedAndOneUndoTakesItAway)
{
    const QString source = card({}, 0, 0);
    const Rows before = settledRows();
    const std::vector<CardRecord> cardsBefore = cards();

    // The empty group map leaves the copy loose, at the given point.
    c().cardEditing().copyCardsToGroups({{source, 500, 300, 0}}, {});

    const QStringList created = createdSince(cardsBefore);
    ASSERT_EQ(created.size(), 1);
    const CardRecord copy = *cardRow(created.first());
    // The copy is a new card on the same file reference; the file itself is not duplicated.
    EXPECT_EQ(copy.fileRefId, cardRow(source)->fileRefId);
    EXPECT_EQ(QPointF(copy.x, copy.y), QPointF(500, 300));
    EXPECT_FALSE(copy.groupId);
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{copy.id});
    ASSERT_EQ(labels(), QStringList{"创建卡片引用"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::CopyReferences);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingCopiesTest, ACopyIntoAPlainGroupKeepsItsPointAndTheGroupGrowsAroundIt)
{
    const QString group = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    card(group, 12, 43);
    const QString source = card({}, 2000, 0);
    settledRows();
    const std::vector<CardRecord> cardsBefore = cards();

    // The copy at (300, 400) reaches to x 462 and y 592, well outside the 400 × 300 frame. The
    // group must therefore grow to at least 474 and 604, which includes the 12-point margin.
    c().cardEditing().copyCardsToGroups({{source, 300, 400, 0}}, {{source, group}});

    const QStringList created = createdSince(cardsBefore);
    ASSERT_EQ(created.size(), 1);
    const CardRecord copy = *cardRow(created.first());
    EXPECT_EQ(copy.groupId, group);
    EXPECT_EQ(QPointF(copy.x, copy.y), QPointF(300, 400));
    const GroupRecord grown = *groupRow(group);
    EXPECT_GE(grown.x + grown.w, 300 + 162 + 12) << "the reflow fits the frame around the copy";
    EXPECT_GE(grown.y + grown.h, 400 + 192 + 12);
}

TEST_F(EditingCopiesTest, ACopyEnteringThumbnailTilesTakesTheLowestFreeWindow)
{
    struct Case
    {
        const char *name;
        /// Arranges the space around the tile group at (0, 0); answers the expected corner of the copy.
        std::function<QPointF(const QString &group)> arrange;
    };
    // The lowest window is the one with the smallest y, and among equals the leftmost. Obstacles
    // count by real overlap: the first slot spans x 12 to 174, so a card starting at 174 only
    // touches it. The child group spans 12 to 512 and so covers columns 0, 1 and 2 (the last from
    // 376 to 538), which leaves column 3 at 558.
    const Case cases[] = {
        {"an empty group: leftmost column below the header",
         [](const QString &) { return QPointF(contentX, contentY); }},
        {"the first column taken: the next column",
         [this](const QString &group) {
             card(group, contentX, contentY);
             return QPointF(contentX + 182, contentY);
         }},
        {"a loose card lying over the first slot pushes the copy aside",
         [this](const QString &) {
             card({}, contentX + 10, contentY + 10);
             return QPointF(contentX + 182, contentY);
         }},
        {"a loose card of a trashed file is no obstacle",
         [this](const QString &) {
             addCard(addRef("/f/gone.png", "trashed"), {}, contentX + 10, contentY + 10);
             return QPointF(contentX, contentY);
         }},
        {"a card touching the slot's edge is no obstacle",
         [this](const QString &) {
             card({}, contentX + 162, contentY);
             return QPointF(contentX, contentY);
         }},
        {"an expanded child group takes its frame",
         [this](const QString &group) {
             namedGroup("Child", group, QRectF(contentX, contentY, 500, 300));
             return QPointF(contentX + 3 * 182, contentY);
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one space, so both the coordinator and the rows of the previous case
        // have to go before new ones are built.
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const QString group = thumbnailGroup();
        const QString source = card({}, 3000, 0);
        // The obstacles are written before the coordinator opens and before cardsBefore is read,
        // so they are neither overlooked as obstacles nor counted as copies.
        const QPointF expected = testCase.arrange(group);
        const std::vector<CardRecord> cardsBefore = cards();

        // The drop point (700, 500) is no expected corner in any case: on entering tiles the rule
        // decides, not the pointer.
        c().cardEditing().copyCardsToGroups({{source, 700, 500, 0}}, {{source, group}});

        const QStringList created = createdSince(cardsBefore);
        ASSERT_EQ(created.size(), 1);
        const CardRecord copy = *cardRow(created.first());
        EXPECT_EQ(QPointF(copy.x, copy.y), expected);
    }
}

TEST_F(EditingCopiesTest, CopiesOfOneGestureTakeDifferentTilesAndAPreviewSpansThreeColumns)
{
    const QString group = thumbnailGroup();
    card(group, contentX, contentY);
    const QString normal = card({}, 3000, 0);
    const QString preview = card({}, 3500, 0);
    execute("UPDATE cards SET display_mode = 'preview' WHERE id = ?", {preview});
    const std::vector<CardRecord> cardsBefore = cards();

    // The same card may be listed twice and yields two copies; its single entry in the group map
    // holds for both. Copies placed earlier in the gesture count as obstacles for later ones, or
    // both would take column 1.
    c().cardEditing().copyCardsToGroups({{normal, 0, 0, 0}, {normal, 0, 0, 0}, {preview, 0, 0, 0}}, {{normal, group},
                                                                                      {preview, group}});

    QList<QPointF> corners;
    for (const QString &id : createdSince(cardsBefore))
        corners.append(QPointF(cardRow(id)->x, cardRow(id)->y));
    std::sort(corners.begin(), corners.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    // Column 0 holds the member; the two normal copies fill columns 1 and 2; the preview needs three adjacent
    // columns and finds the lowest window starting at column 0, below the member.
    ASSERT_EQ(corners.size(), 3);
    // The 1000-point frame has room for five columns, the fifth ending at x 902. In the top row
    // only columns 3 and 4 are still free, too few for the preview, so it goes down one row to y
    // 43 + 192 + 20 = 255.
    EXPECT_EQ(corners[0], QPointF(contentX, contentY + 192 + 20));
    EXPECT_EQ(corners[1], QPointF(contentX + 182, contentY));
    EXPECT_EQ(corners[2], QPointF(contentX + 2 * 182, contentY));
}

TEST_F(EditingCopiesTest, ACopyOnACalendarDayGetsTheDayAndOnTheEarlierLaneIsRefused)
{
    const QString calendar = namedGroup("Cal", {}, QRectF(0, 1000, 900, 500), "calendar", kCalendarConfig);
    const QString source = card({}, 3000, 0);
    const Rows before = settledRows();
    const std::vector<CardRecord> cardsBefore = cards();

    // Lane 1 is the earlier lane, which stands for no particular day. The drop is refused with a
    // hint and leaves no undo entry.
    const QPointF earlier = inLane(calendar, 1);
    c().cardEditing().copyCardsToGroups({{source, earlier.x(), earlier.y(), 0}}, {{source, calendar}});
    EXPECT_EQ(c().canvasUndoHint(), "请拖到具体日期。");
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    const QPointF day = inLane(calendar, 2);
    c().cardEditing().copyCardsToGroups({{source, day.x(), day.y(), 0}}, {{source, calendar}});
    const QStringList created = createdSince(cardsBefore);
    ASSERT_EQ(created.size(), 1);
    // The stages list runs one behind the lane frames: lane 2, the target of the drop, is stage 1,
    // the first day of the week.
    const QString firstDay =
        CalendarBlockStages::stages(*groupRow(calendar)->blockConfig->calendar).at(1).id;
    EXPECT_EQ(cardRow(created.first())->groupId, calendar);
    EXPECT_EQ(cardRow(created.first())->slot, firstDay);
    EXPECT_EQ(labels(), QStringList{"创建卡片引用"});
}

TEST_F(EditingCopiesTest, RefusedCopiesCreateNothing)
{
    const QString group = namedGroup("Inbox");
    const QString source = card({}, 0, 0);
    const QString otherSpace = SessionStore(queue).createSession("Other", {}, at(0)).id;
    // This card is in the store but belongs to another session, so the refusal must come from the
    // space check and not from a missing row.
    const QString foreign = addCard(addRef("/f/other.png"), {}, 0, 0, otherSpace);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        QList<CardMove> moves;
    };
    // A gesture is copied as a whole or not at all: the valid card listed beside the unknown one
    // gets no copy. Coordinates that are not finite are refused before anything is written.
    const Case cases[] = {
        {"nothing to copy", {}},
        {"an unknown card, even beside a known one", {{source, 10, 10, 0}, {"nope", 10, 10, 0}}},
        {"a card of another space", {{foreign, 10, 10, 0}}},
        {"a position that is not a number", {{source, nan, 10, 0}}},
        {"an infinite position", {{source, 10, -inf, 0}}},
    };
    const Rows before = settledRows();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        c().cardEditing().copyCardsToGroups(testCase.moves, {{source, group}});
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    }

    // A fresh coordinator opens on the archived space. The request is otherwise valid, so the
    // archiving alone explains the refusal.
    coordinator.reset();
    SessionStore(queue).archive(sessionId, at(1));
    c().cardEditing().copyCardsToGroups({{source, 10, 10, 0}}, {});
    EXPECT_EQ(rows(), before) << "an archived space takes no copy";
}

TEST_F(EditingCopiesTest, AStoreThatRefusesTheReferencesLeavesNoCopyAndNoEntry)
{
    const QString source = card({}, 0, 0);
    const Rows before = settledRows();
    // The condition "1" holds for each row, so every insert into cards fails. It is set after
    // settledRows(), so that opening the coordinator is not affected.
    failWritesWhere("cards", "INSERT", "1");

    c().cardEditing().copyCardsToGroups({{source, 500, 0, 0}}, {});

    stopFailingWrites();
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingCopiesTest, AMoveIntoTilesIsPlacedByTheRuleAndAMoveWithinThemKeepsItsPoint)
{
    const QString group = thumbnailGroup();
    const QString member = card(group, contentX, contentY);
    const QString loose = card({}, 3000, 0);
    settledRows();

    // The loose card enters the group, so its point (600, 500) gives way to the tile rule, and
    // with the member in column 0 it gets column 1.
    c().cardEditing().applyCardMoves({{loose, 600, 500, 0}}, {{loose, group}}, std::nullopt, std::nullopt,
                                 CanvasOperationKind::MoveCards, false);
    EXPECT_EQ(QPointF(cardRow(loose)->x, cardRow(loose)->y), QPointF(contentX + 182, contentY));

    // The map names the group the card is already in. That is no entry, so the dragged point
    // stands.
    c().cardEditing().applyCardMoves({{member, 400, 300, 0}}, {{member, group}}, std::nullopt, std::nullopt,
                                 CanvasOperationKind::MoveCards, false);
    EXPECT_EQ(QPointF(cardRow(member)->x, cardRow(member)->y), QPointF(400, 300));
}

TEST_F(EditingCopiesTest, WithoutThumbnailGroupsBothPlacementsReturnTheirInput)
{
    const QString group = namedGroup("Inbox");
    const QString source = card({}, 3000, 0);
    const QList<CardReferencePlacement> placements{{source, 7, 9, group, std::nullopt}};
    EXPECT_EQ(c().cardEditing().thumbnailCopyPlacements(placements), placements);
    const std::vector<GroupRecord> groupRows = groups();
    const std::vector<CardRecord> cardRows = cards();
    const QList<CardRecord> cardList(cardRows.begin(), cardRows.end());
    // Maps a card id to its position in cardList, so the index and the list must be built from the
    // same rows and passed together.
    QHash<QString, qsizetype> cardIndex;
    for (qsizetype i = 0; i < cardList.size(); ++i)
        cardIndex.insert(cardList.at(i).id, i);
    const QList<CardMove> moves{{source, 7, 9, 3}};
    EXPECT_EQ(c().cardEditing().thumbnailEntryPlacements(moves, {{source, group}}, {groupRows.begin(), groupRows.end()},
                                                         cardList, cardIndex, GroupReflow::cardsByGroupOf(cardList)),
              moves);
}

} // namespace
} // namespace zelvo::test
