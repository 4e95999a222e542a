#include "editing_fixture.h"
#include "kept_rows_checks.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/calendar_day.h"

#include <functional>

namespace zelvo::test {
namespace {

/// Layout, preview, block, stage and calendar edits plan, record and publish from the rows kept between edits.
class EditingKeptRowsTest : public EditingFixture
{
protected:
    struct Space
    {
        QString parent, arranged, plain, flow, sub, calendar;
        QStringList inArranged, inPlain, inFlow, inCalendar;
        /// The centre of the flow block's "doing" lane.
        QPointF doing;
        QString refOfFlowCard, refOfPlainCard;
    };
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &, const Space &)> edit;
    };

    /// A plain group inside an arranged parent, a plain group of its own, a flow block with two lanes and a calendar
    /// block, each with cards; a card of a trashed file stays in the store but not on the canvas.
    Space makeSpace()
    {
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        Space s;
        s.parent = namedGroup("Parent", {}, QRectF(0, 0, 900, 800));
        s.arranged = namedGroup("Arranged", s.parent, QRectF(20, 60, 500, 400));
        s.plain = namedGroup("Plain", {}, QRectF(1200, 0, 600, 500));
        s.flow = namedGroup("Flow", {}, QRectF(0, 1400, 900, 600), "flow",
                            R"({"stages":[{"id":"todo","name":"Todo"},{"id":"doing","name":"Doing"}]})");
        s.calendar = namedGroup("Cal", {}, QRectF(1200, 1400, 900, 500), "calendar",
                                R"({"calendar":{"mode":"week","weekStart":"2025-03-17"},"stages":[]})");
        execute("UPDATE groups SET auto_arrange = 1 WHERE id IN (?, ?)", {s.parent, s.arranged});
        execute("UPDATE groups SET manual_width = 600, manual_height = 500 WHERE id = ?", {s.plain});
        for (int i = 0; i < 3; ++i) {
            s.inArranged.append(card(s.arranged, 400 - 120.0 * i, 100 + 30.0 * i));
            s.inPlain.append(card(s.plain, 1220 + 170.0 * i, 60));
            s.inFlow.append(card(s.flow, 20 + 170.0 * i, 1460));
            s.inCalendar.append(card(s.calendar, 1220 + 170.0 * i, 1460));
        }
        execute("UPDATE cards SET slot = 'doing' WHERE id = ?", {s.inFlow[1]});
        s.sub = namedGroup("Sub", s.flow, QRectF(40, 1700, 300, 200));
        card(s.sub, 60, 1760);
        execute("UPDATE groups SET slot = 'todo' WHERE id = ?", {s.sub});
        execute("UPDATE cards SET slot = '2025-03-18' WHERE id = ?", {s.inCalendar[0]});
        addCard(addRef("/f/gone.png", "trashed"), s.plain, 1240, 300);
        const std::vector<GroupRecord> groupRows = groups();
        const std::vector<CardRecord> cardRows = cards();
        const GroupReflow layout(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                                 QList<CardRecord>(cardRows.begin(), cardRows.end()), {});
        s.doing = layout.blockLayout(*layout.group(s.flow))->laneFrames.at(2).center();
        s.refOfFlowCard = cardRow(s.inFlow[0])->fileRefId;
        s.refOfPlainCard = cardRow(s.inPlain[2])->fileRefId;
        return s;
    }

    /// How the rows an edit starts from are held before it: kept by a read on the GUI thread, as after an earlier
    /// edit, or read ahead on a worker as the space opened, with no edit before.
    enum class Held { KeptByAnEarlierRead, ReadAheadAsItOpened };
    static const char *heldName(Held held)
    {
        return held == Held::KeptByAnEarlierRead ? "kept by an earlier read" : "read ahead as it opened";
    }

    /// Opens the coordinator on the space as it settled with its rows held as `held` says. Read ahead: opened again
    /// (nothing is healed then), with the pools waited for until the rows it reads as it opens are in.
    void holdRows(Held held)
    {
        settledRows();
        if (held == Held::KeptByAnEarlierRead) {
            c().publisher().canvasRows().rows();
            return;
        }
        coordinator.reset();
        processEvents();
        c();
        NamedPools::drain();
        ASSERT_NE(c().publisher().canvasRows().currentRows(), nullptr) << "no rows were read ahead as it opened";
    }

    static QList<Case> cases()
    {
        return {
            {"a group arranged by name",
             [](SessionCoordinator &c, const Space &s) {
                 c.groupEditing().arrangeGroup(s.arranged, GroupRecord::ArrangementRule::Name);
             }},
            {"automatic arrangement switched on",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().setGroupAutoArrange(s.plain, true); }},
            {"a group inside an arranged parent resized",
             [](SessionCoordinator &c, const Space &s) {
                 c.groupEditing().resizeGroup(s.arranged, QRectF(20, 60, 700, 500));
             }},
            {"a card of an arranged group inside a parent shown as a preview",
             [](SessionCoordinator &c, const Space &s) { c.cardEditing().toggleCardPreview({s.inArranged[1]}); }},
            {"a group fitted to its contents",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().fitGroupToContents(s.plain); }},
            {"a display style switched",
             [](SessionCoordinator &c, const Space &s) {
                 c.groupEditing().setGroupDisplayStyle(s.plain, GroupRecord::DisplayStyle::Thumbnails);
             }},
            {"a stage renamed",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().renameStage(s.flow, "todo", "Later"); }},
            {"a stage holding a card removed",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().removeStage(s.flow, "doing"); }},
            {"a calendar moved on a week",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().navigateCalendar(s.calendar, 1); }},
            {"a plain group made a flow block",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().convertGroup(s.plain, GroupRecord::Kind::Flow); }},
            {"a calendar made a plain group, laid out as a column",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().convertBlockToPlainGroup(s.calendar); }},
            {"a group dropped into a lane",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().dropGroup(s.plain, s.flow, s.doing); }},
            {"a child group dropped into a lane, its emptied parent tidied",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().dropGroup(s.arranged, s.flow, s.doing); }},
            {"a group of a block moved to another lane",
             [](SessionCoordinator &c, const Space &s) { c.blockEditing().moveSubgroup(s.sub, s.doing); }},
            {"a command's lane assignments carried out, a card brought into the block",
             [](SessionCoordinator &c, const Space &s) {
                 c.blockEditing().materializeAssignSlots(s.flow, {{QString("doing"), {s.refOfFlowCard, s.refOfPlainCard}}});
             }},
            {"cards scheduled on a day",
             [](SessionCoordinator &c, const Space &s) {
                 c.blockEditing().scheduleCalendarItems({s.inCalendar[1], s.inCalendar[2]}, {}, s.calendar,
                                                   CalendarDay::fromRawValue(u"2025-03-19"));
             }},
        };
    }
};

TEST_F(EditingKeptRowsTest, AnEditPublishesOnceWhatAReloadGivesAndUndoRestoresTheRows)
{
    for (const Case &testCase : cases()) {
        for (const Held held : {Held::KeptByAnEarlierRead, Held::ReadAheadAsItOpened}) {
            SCOPED_TRACE(testing::Message() << testCase.name << ", " << heldName(held));
            coordinator.reset();
            const Space s = makeSpace();
            ASSERT_NO_FATAL_FAILURE(holdRows(held));
            const Rows before = rows();

            // Read ahead as it opened, the rows are the first edit's with no read on the GUI thread before it.
            expectOnePublicationWithoutWholeSpaceReads(
                footprintOf(c(), queue, [&] { testCase.edit(c(), s); }, held == Held::KeptByAnEarlierRead));

            ASSERT_EQ(c().history().canvasUndoStack().size(), 1);
            EXPECT_NE(rows(), before);
            expectPublishedEqualsReload(c(), queue, sessionId);
            expectKeptRowsEqualAFullRead(c(), queue, sessionId);
            undoLast();
            EXPECT_EQ(rows(), before);
        }
    }
}

// Another writer changes the space after the rows were kept or read ahead: the edit plans on, records and publishes
// what the database holds then.
TEST_F(EditingKeptRowsTest, AnEditAfterAnotherWriterChangedTheSpaceWorksOnTheRowsAsTheyAreNow)
{
    for (const Case &testCase : cases()) {
        for (const Held held : {Held::KeptByAnEarlierRead, Held::ReadAheadAsItOpened}) {
            SCOPED_TRACE(testing::Message() << testCase.name << ", " << heldName(held));
            coordinator.reset();
            const Space s = makeSpace();
            ASSERT_NO_FATAL_FAILURE(holdRows(held));

            execute("UPDATE cards SET x = x + 35, y = y + 15 WHERE group_id IN (?, ?)", {s.arranged, s.plain});
            execute("UPDATE groups SET w = w + 50 WHERE id IN (?, ?)", {s.flow, s.calendar});
            const Rows written = rows();
            testCase.edit(c(), s);

            ASSERT_EQ(c().history().canvasUndoStack().size(), 1);
            expectPublishedEqualsReload(c(), queue, sessionId);
            expectKeptRowsEqualAFullRead(c(), queue, sessionId);
            undoLast();
            EXPECT_EQ(rows(), written) << "the undo state is the other writer's, not the rows held before it wrote";
        }
    }
}


// Whether a group is empty enough to be tidied away is answered from the kept rows' cards filed by group, which
// follow every edit: it must agree with a look at every stored card, for groups emptied, filled and never held.
TEST_F(EditingKeptRowsTest, TheTidyingCheckOnTheKeptRowsAgreesWithEveryStoredCard)
{
    const Space s = makeSpace();
    const QString empty = namedGroup("Empty", {}, QRectF(3000, 0, 300, 300));
    settledRows();
    const auto expectAgreement = [&](const char *after) {
        SCOPED_TRACE(after);
        const std::vector<GroupRecord> groupRows = groups();
        const std::vector<CardRecord> cardRows = cards();
        const QList<GroupRecord> storedGroups(groupRows.begin(), groupRows.end());
        const QList<CardRecord> storedCards(cardRows.begin(), cardRows.end());
        QStringList ids{s.parent, s.arranged, s.plain, s.flow, s.sub, s.calendar, empty, "nobody"};
        for (const QString &id : std::as_const(ids))
            EXPECT_EQ(c().editingCore().isEmptyForCleanup(id),
                      GroupHierarchy::isEmptyForCleanup(id, storedGroups, storedCards))
                << id.toStdString();
    };
    expectAgreement("the space as it settled");
    c().cardEditing().moveCards({s.inPlain[0], s.inPlain[1]}, empty);
    expectAgreement("two cards moved into the empty group");
    c().cardEditing().moveCards({s.inPlain[2]}, std::nullopt);
    expectAgreement("a group left with only a card of a trashed file");
    c().cardEditing().moveCards({s.inPlain[0], s.inPlain[1]}, std::nullopt);
    expectAgreement("the filled group emptied again");
    c().cardEditing().moveCards({s.inArranged[0], s.inArranged[1], s.inArranged[2]}, s.plain);
    expectAgreement("a child group's cards moved out of its parent");
}

} // namespace
} // namespace zelvo::test
