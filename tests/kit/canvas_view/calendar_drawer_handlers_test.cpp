// The calendar day drawer's rows acting on the canvas: clicks select, drags light up the day lane under the
// pointer, drops move (Ctrl: copy) the cards or move the group into the block's lane there.

#include "kit/canvas_view/calendar_drawer_handlers.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/calendar_block_chrome_layer.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_drop_reading.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/support/qstring_printer.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Item = CalendarDayDrawer::Item;

// The rule takes the current selection, the clicked id and the modifiers, and returns the new
// selection. Ctrl is decided before Shift, and Alt alone counts as a plain click.
TEST(CalendarDrawerRulesTest, ClicksOnFileRowsSelectToggleOrAdd)
{
    const QSet<QString> selected{"a", "b"};
    struct Case
    {
        const char *item;
        Qt::KeyboardModifiers flags;
        QSet<QString> expected;
    };
    for (const Case &c : {
             Case{"a", Qt::ControlModifier, {"b"}},                          // Ctrl on a selected row: off
             Case{"c", Qt::ControlModifier, {"a", "b", "c"}},                // Ctrl on another: added
             Case{"a", Qt::ControlModifier | Qt::ShiftModifier, {"b"}},      // Ctrl with Shift toggles like Ctrl
             Case{"a", Qt::ShiftModifier, {"a", "b"}},                       // Shift keeps a selected row
             Case{"c", Qt::ShiftModifier, {"a", "b", "c"}},
             Case{"a", Qt::NoModifier, {"a"}},                               // a plain click: that row alone
             Case{"c", Qt::AltModifier, {"c"}},
         }) {
        // Several cases share an item, so the flags are part of the trace to tell them apart.
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(int(c.flags)));
        EXPECT_EQ(CalendarDrawerRules::clickedSelection(selected, QString::fromLatin1(c.item), c.flags), c.expected);
    }
}

// The second argument is the number of days in the block. Days start at lane 2, so the last one is
// lane days + 1, and the lanes for earlier and later files on either side refuse a drop.
TEST(CalendarDrawerRulesTest, OnlyTheUnsortedLaneAndTheDayLanesTakeADrop)
{
    // A week: 0 unsorted, 1 earlier, 2–8 the days, 9 later.
    for (int lane = -1; lane <= 10; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(CalendarDrawerRules::laneAcceptsDrop(lane, 7), lane == 0 || (lane >= 2 && lane <= 8));
    }
    // With 31 days the last day is lane 31 + 1 = 32, and lane 33 is already the one for later
    // files.
    EXPECT_TRUE(CalendarDrawerRules::laneAcceptsDrop(32, 31));
    EXPECT_FALSE(CalendarDrawerRules::laneAcceptsDrop(33, 31));
}

// The dragged row always belongs to the move, selected or not, as long as its card is in the
// block. Selected cards join it only when they share that block.
TEST(CalendarDrawerRulesTest, ADroppedRowMovesTheSelectedCardsOfItsBlockCentredOnThePoint)
{
    CanvasSnapshot snapshot;
    for (const auto &[id, group, z] : {std::tuple{"a", "cal", 3}, std::tuple{"b", "cal", 1},
                                       std::tuple{"c", "other", 2}, std::tuple{"d", "cal", 4}}) {
        CardRecord card;
        card.id = QString::fromLatin1(id);
        card.groupId = QString::fromLatin1(group);
        card.zOrder = z;
        snapshot.cards.append(card);
    }
    // Only a has a frame. The other cards show which size is used when the layout knows none.
    const QHash<QString, QRectF> frames{{"a", QRectF(0, 0, 200, 40)}};
    // b is selected with the dragged row d; c is selected but in another group; a is neither.
    const QList<CardMove> moves =
        CalendarDrawerRules::dropMoves(snapshot, {"b", "c"}, "d", "cal", QPointF(500, 300), frames);
    // Without a frame a card counts as 126 by 28, so half of that is taken off the point: 500 - 63
    // = 437 and 300 - 14 = 286. Both cards land on the same spot, and the last number is the
    // card's own z order.
    EXPECT_EQ(moves, (QList<CardMove>{{"b", 500 - 63, 300 - 14, 1}, {"d", 500 - 63, 300 - 14, 4}}));
    // The row's card at the size its lane gives it.
    EXPECT_EQ(CalendarDrawerRules::dropMoves(snapshot, {}, "a", "cal", QPointF(500, 300), frames),
              (QList<CardMove>{{"a", 400, 280, 3}}));
    // A row whose card left the block moves nothing.
    EXPECT_TRUE(CalendarDrawerRules::dropMoves(snapshot, {}, "c", "cal", QPointF(500, 300), frames).isEmpty());
}

/// What the canvas tells its owner about drawer drops and selections.
class CalendarDrawerRecorder final : public CanvasViewDelegate
{
public:
    // Entries stand in the order of the calls. Tests clear the log just before the step they
    // check, because building the fixture may already have written to it.
    QStringList log;

    // A QSet has no fixed order, so the ids are sorted to make the text comparable.
    static QString ids(const QSet<QString> &set)
    {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list.join(',');
    }
    // Keeps the order of the moves, unlike ids, so a test also pins the order in which the cards
    // are sent. One move reads like b@437,286.
    static QString moveText(const QList<CardMove> &moves)
    {
        QStringList parts;
        for (const CardMove &move : moves)
            parts.append(QStringLiteral("%1@%2,%3").arg(move.cardId).arg(move.x).arg(move.y));
        return parts.join(' ');
    }

    // The drops run registered commands; each is written down as the request it stands for.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        using namespace testing_canvas_view;
        const QList<CardMove> moves = dropMoves(arguments);
        // A command with another id leaves no entry, so an empty log means that none of these
        // three was run.
        if (id == u"applyCardMoves") {
            log.append("move " + moveText(moves));
        } else if (id == u"copyCardsToGroups") {
            const QHash<QString, QString> targets = dropToGroups(arguments);
            QStringList to;
            // Lists one target per moved card, in the order of the moves. A card without a target
            // adds an empty name, which would show up as a stray comma.
            for (const CardMove &move : moves)
                to.append(targets.value(move.cardId));
            log.append("copy " + moveText(moves) + " into " + to.join(','));
        } else if (id == u"moveSubgroup") {
            // A group is logged with the point as it was sent, with no size taken off.
            const QPointF point = dropPoint(arguments["at"]);
            log.append(QStringLiteral("subgroup %1@%2,%3").arg(dropText(arguments["group"])).arg(point.x()).arg(point.y()));
        }
        return nullptr;
    }
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override { log.append("cards:" + ids(cardIds)); }
    void didSelectGroup(CanvasView &, const QString &groupId) override { log.append("group:" + groupId); }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
};

/// A shown canvas with a week calendar block "cal" (2 to 8 March 2026) focused on 3 March: cards x and y and child
/// group "sub" on that day, card u unsorted; a second calendar block "far" below it.
class CalendarDrawerHandlersTest : public ::testing::Test
{
protected:
    // The order matters: the snapshot is complete before apply, the controller is built on the
    // filled view, and the drawer is updated last from the view's current snapshot, which is
    // dereferenced and so must exist.
    CalendarDrawerHandlersTest()
    {
        view.resize(1800, 1400);
        view.delegate = recorder;
        // Tests read this block as groups[0], so it has to stay the first one added.
        snapshot.groups.append(block("cal", 0, "2026-03-03"));
        // It starts at y 700, below the end of the first block at 600, so no canvas point lies in
        // both. It has no focused day, which leaves the drawer to the first block.
        snapshot.groups.append(block("far", 700, std::nullopt));
        card("x", "cal", "2026-03-03", 1);
        card("y", "cal", "2026-03-03", 2);
        card("u", "cal", std::nullopt, 0);
        card("w", "far", "2026-03-04", 0);
        GroupRecord sub;
        sub.id = "sub";
        sub.name = "sub";
        sub.parentId = QStringLiteral("cal");
        sub.slot = QStringLiteral("2026-03-03");
        // Slot orders 1, 2 and 3 put the drawer's rows in the order x, y, sub. The selection test
        // addresses them by index.
        sub.slotOrder = 3;
        snapshot.groups.append(sub);
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        view.updateCalendarDrawer(*view.currentSnapshot());
    }

    // The week starts on 2 March, which is lane 2, so a lane's number matches its date: lane 3 is
    // 3 March and lane 8 is 8 March.
    static GroupRecord block(const QString &id, double y, std::optional<QString> focused)
    {
        GroupRecord group;
        group.id = id;
        group.name = id;
        group.kind = GroupRecord::Kind::Calendar;
        group.x = 20;
        group.y = y;
        group.w = 1000;
        group.h = 600;
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                     *CalendarDay::fromRawValue(u"2026-03-02"));
        config.calendar->focusedSlot = std::move(focused);
        group.blockConfig = config;
        return group;
    }
    // The card gets a slot but no position, since the block's layout places it. Its file reference
    // is added along with it under a matching id.
    void card(const QString &id, const QString &group, std::optional<QString> slot, qint64 order)
    {
        CardRecord card;
        card.id = id;
        card.groupId = group;
        card.slot = std::move(slot);
        card.slotOrder = order;
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + id + ".txt"));
    }
    // Computes the frames from the fixture's snapshot and not from the view, so they hold only
    // while the view shows that same snapshot. The index must exist in the block, and an unknown
    // block gives an empty rectangle.
    QRectF lane(const QString &blockId, int index) const
    {
        for (const GroupRecord &group : snapshot.groups) {
            if (group.id == blockId)
                return DrawnFrames::flowLayoutResult(group, snapshot)->laneFrames.at(index);
        }
        return {};
    }
    /// The window point over a canvas point.
    QPointF windowPoint(QPointF canvasPoint) const
    {
        // toPoint rounds to whole pixels, so a canvas point survives the trip exactly only if it
        // falls on one. The expected positions are built from the unrounded point.
        return QPointF(view.viewport()->mapTo(view.window(), view.viewPoint(canvasPoint).toPoint()));
    }
    // Fills in just the id and the kind, which is enough to call the drawer's callbacks by hand.
    static Item row(const QString &id, bool isGroup = false)
    {
        Item item;
        item.id = id;
        item.isGroup = isGroup;
        return item;
    }
    void select(const QSet<QString> &ids) { controller->selection().setSelection(ids, false); }

    // Members are destroyed in reverse order: the controller goes before the view it refers to,
    // and the view before the driver whose address it was given.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<CalendarDrawerRecorder> recorder = std::make_shared<CalendarDrawerRecorder>();
    CanvasSnapshot snapshot;
    std::unique_ptr<CanvasController> controller;
};

TEST_F(CalendarDrawerHandlersTest, ARowDroppedOnALaneOfTheBlockMovesOrCopiesItsCards)
{
    CalendarDayDrawer *drawer = view.calendarDrawer();
    ASSERT_FALSE(drawer->isHidden());
    ASSERT_EQ(view.calendarDrawerGroupId(), QStringLiteral("cal"));
    ASSERT_TRUE(drawer->onDrop);
    const QPointF unsorted = lane("cal", 0).center();
    // The row's card keeps the size its day lane gives it.
    const QSizeF size = DrawnFrames::flowLayoutResult(snapshot.groups[0], snapshot)->itemFrames.value("x").size();
    // A missing key yields an empty rectangle, so this catches a card the layout did not place
    // before its size is used in the expected texts.
    ASSERT_FALSE(size.isEmpty());

    struct Case
    {
        const char *name;
        Item item;
        QPointF at;
        Qt::KeyboardModifiers flags;
        QStringList expected;
    };
    // Builds the expected entry the way the drop should: each card centred on the point by taking
    // off half of its size.
    const auto moved = [&](const char *verb, const QString &ids, QPointF p, const QString &tail = {}) {
        QStringList parts;
        for (const QString &id : ids.split(','))
            parts.append(QStringLiteral("%1@%2,%3").arg(id).arg(p.x() - size.width() / 2).arg(p.y() - size.height() / 2));
        return QStringList{QString::fromLatin1(verb) + u' ' + parts.join(' ') + tail};
    };
    // A card row may land only in a lane of the drawer's own block that accepts drops. The day in
    // the other block is a valid lane there, yet nothing happens. The point at x 1400 is beyond
    // the block's right edge at 20 + 1000 = 1020.
    for (const Case &c : {
             Case{"unsorted lane", row("x"), unsorted, Qt::NoModifier, moved("move", "x", unsorted)},
             Case{"earlier lane", row("x"), lane("cal", 1).center(), Qt::NoModifier, {}},
             Case{"later lane", row("x"), lane("cal", 9).center(), Qt::NoModifier, {}},
             Case{"outside every lane", row("x"), QPointF(1400, 200), Qt::NoModifier, {}},
             Case{"another block's day", row("x"), lane("far", 5).center(), Qt::NoModifier, {}},
             Case{"group row", row("sub", true), unsorted, Qt::NoModifier,
                  {QStringLiteral("subgroup sub@%1,%2").arg(unsorted.x()).arg(unsorted.y())}},
         }) {
        SCOPED_TRACE(c.name);
        recorder->log.clear();
        // Calls the callback directly, so the handler is tested without the drawer's own mouse
        // handling.
        drawer->onDrop(c.item, windowPoint(c.at), c.flags);
        EXPECT_EQ(recorder->log, c.expected);
    }
}

TEST_F(CalendarDrawerHandlersTest, SelectedCardsOfTheBlockMoveTogetherAndCtrlCopiesThemIntoIt)
{
    CalendarDayDrawer *drawer = view.calendarDrawer();
    const FlowBlockLayout::Result layout = *DrawnFrames::flowLayoutResult(snapshot.groups[0], snapshot);
    const QPointF day = lane("cal", 4).center();
    // y is selected and in the block; w is selected elsewhere and stays.
    select({"y", "w"});
    // Each card is centred by its own size, so x and y get separate offsets from the same point.
    const QSizeF x = layout.itemFrames.value("x").size();
    const QSizeF y = layout.itemFrames.value("y").size();
    ASSERT_FALSE(x.isEmpty());
    const QString expectedMoves = QStringLiteral("x@%1,%2 y@%3,%4")
                                      .arg(day.x() - x.width() / 2)
                                      .arg(day.y() - x.height() / 2)
                                      .arg(day.x() - y.width() / 2)
                                      .arg(day.y() - y.height() / 2);
    recorder->log.clear();
    drawer->onDrop(row("x"), windowPoint(day), Qt::NoModifier);
    EXPECT_EQ(recorder->log, QStringList{"move " + expectedMoves});
    recorder->log.clear();
    drawer->onDrop(row("x"), windowPoint(day), Qt::ControlModifier);
    // Ctrl changes the command but not the positions. Both copies are assigned to the block, hence
    // one cal for each card.
    EXPECT_EQ(recorder->log, QStringList{"copy " + expectedMoves + " into cal,cal"});
}

TEST_F(CalendarDrawerHandlersTest, ADropOverTheDrawerItselfDoesNothing)
{
    // A narrower canvas: the drawer at its right edge covers day lanes of the block.
    view.resize(900, 1400);
    CalendarDayDrawer *drawer = view.calendarDrawer();
    // bottomRight of an integer rectangle lies one pixel inside its real edge, so this area is
    // slightly too small rather than too large, and a point found in it is under the drawer.
    const QRectF drawerOnCanvas(view.canvasPoint(QPointF(drawer->geometry().topLeft())),
                                view.canvasPoint(QPointF(drawer->geometry().bottomRight())));
    std::optional<QPointF> covered;
    // Searches only day lanes, which would take the drop if the drawer were not there.
    for (int index = 2; index <= 8 && !covered; ++index) {
        const QRectF shared = lane("cal", index).intersected(drawerOnCanvas);
        if (!shared.isEmpty())
            covered = shared.center();
    }
    ASSERT_TRUE(covered) << "no day lane under the drawer";
    recorder->log.clear();
    drawer->onDrop(row("x"), windowPoint(*covered), Qt::NoModifier);
    EXPECT_TRUE(recorder->log.isEmpty());
    // The same lane clear of the drawer takes the drop.
    drawer->hide();
    // Repeats the drop at the same point with only the drawer hidden, which proves that the drawer
    // was the reason for the empty log.
    drawer->onDrop(row("x"), windowPoint(*covered), Qt::NoModifier);
    EXPECT_EQ(recorder->log.size(), 1);
}

TEST_F(CalendarDrawerHandlersTest, DraggingLightsTheLaneUnderThePointerInEveryCalendarBlock)
{
    CalendarDayDrawer *drawer = view.calendarDrawer();
    const CalendarBlockChromeLayer &cal = view.groupLayer("cal")->calendarChrome();
    const CalendarBlockChromeLayer &far = view.groupLayer("far")->calendarChrome();
    // The light follows the pointer and does not promise a drop: a row dropped on this other block
    // would do nothing, and neither would one dropped on the earlier lane tried next.
    drawer->onDrag(row("x"), windowPoint(lane("far", 6).center()), Qt::NoModifier);
    EXPECT_EQ(far.highlighted(), 6);
    EXPECT_EQ(cal.highlighted(), std::nullopt);
    drawer->onDrag(row("x"), windowPoint(lane("cal", 1).center()), Qt::ControlModifier);
    // Moving on to another block must also put out the lane lit before, so both blocks are checked
    // after each step.
    EXPECT_EQ(cal.highlighted(), 1);
    EXPECT_EQ(far.highlighted(), std::nullopt);
    // The end of the drag puts every lane out.
    drawer->onDrag(row("x"), std::nullopt, Qt::NoModifier);
    EXPECT_EQ(cal.highlighted(), std::nullopt);
    EXPECT_EQ(far.highlighted(), std::nullopt);
}

TEST_F(CalendarDrawerHandlersTest, ClickingRowsSelectsCardsOrTheGroupAndTheRowsFollow)
{
    CalendarDayDrawer *drawer = view.calendarDrawer();
    drawer->onSelect(row("x"), Qt::NoModifier);
    EXPECT_EQ(controller->selection().selection(), QSet<QString>{"x"});
    drawer->onSelect(row("y"), Qt::ControlModifier);
    EXPECT_EQ(controller->selection().selection(), (QSet<QString>{"x", "y"}));
    // The rows show the selection: x, y, then the group.
    EXPECT_TRUE(drawer->rowSelected(0));
    EXPECT_TRUE(drawer->rowSelected(1));
    EXPECT_FALSE(drawer->rowSelected(2));
    // Ctrl on a row that is already selected takes it out again and leaves y alone.
    drawer->onSelect(row("x"), Qt::ControlModifier);
    EXPECT_EQ(controller->selection().selection(), QSet<QString>{"y"});

    recorder->log.clear();
    drawer->onSelect(row("sub", true), Qt::NoModifier);
    EXPECT_TRUE(controller->selection().selection().isEmpty());
    EXPECT_EQ(controller->selection().selectedGroupIds(), QSet<QString>{"sub"});
    // Choosing the group empties the card selection, but the owner hears only about the group and
    // gets no separate message about the cards.
    EXPECT_EQ(recorder->log, QStringList{"group:sub"});
    EXPECT_FALSE(drawer->rowSelected(1));
    EXPECT_TRUE(drawer->rowSelected(2));
}

} // namespace
} // namespace zelvo
