/*
 * Runs the edits that write several rows while the database is made to fail a row write, and
 * checks that rows and undo history still agree. The table pairs each edit with a name for the
 * failure message, and the loop builds a new space, arms the failure, runs the edit and judges the
 * result. Two outcomes pass: unchanged rows with an empty history, or one recorded step whose undo
 * restores the rows.
 */
#include "editing_fixture.h"

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"

namespace zelvo::test {
namespace {

/// Every multi-write edit, with the n-th row write failing for each n until the edit runs through: the edit either
/// leaves the rows as they were and records nothing, or records a step whose undo gives the rows back.
class EditingFaultsTest : public EditingFixture
{
protected:
    // Holds the ids an edit needs, so that the lambdas in the table can work on a space that is
    // rebuilt for each run.
    struct Space
    {
        QString plain, child, flow, calendar;
        QStringList looseCards, plainCards;
    };
    Space build()
    {
        Space space;
        space.plain = namedGroup("Plain", {}, QRectF(0, 0, 800, 800));
        space.child = namedGroup("Child", space.plain, QRectF(20, 60, 300, 300));
        space.flow = namedGroup("Flow", {}, QRectF(0, 1000, 900, 500), "flow",
                                R"({"stages":[{"id":"S1","name":"One"}]})");
        space.calendar = namedGroup("Cal", {}, QRectF(0, 2000, 900, 500), "calendar",
                                    R"({"calendar":{"mode":"week","weekStart":"2024-05-01"},"stages":[]})");
        // A step of 200 points keeps the 162-point cards 38 points apart, so they do not overlap.
        for (int i = 0; i < 3; ++i)
            space.looseCards.append(card({}, 2000 + 200.0 * i, 0));
        // Only the first of these lies directly in the plain group; the second belongs to its
        // child, so edits of the plain group also meet nested content.
        space.plainCards = {card(space.plain, 400, 100), card(space.child, 40, 120)};
        // Gives the calendar a member, so converting it to a plain group has a card to deal with
        // and not just the block's own row.
        card(space.calendar, 30, 2080);
        return space;
    }
};

TEST_F(EditingFaultsTest, AFailedWriteLeavesNothingUnrecorded)
{
    using Edit = std::function<void(SessionCoordinator &, const Space &)>;
    const QList<std::pair<const char *, Edit>> edits{
        {"moveCards", [](auto &c, const Space &s) { c.cardEditing().moveCards(s.looseCards, s.plain); }},
        {"dissolveGroup", [](auto &c, const Space &s) { c.groupEditing().dissolveGroup(s.child); }},
        {"createBlock", [](auto &c, const Space &s) {
             c.selection().selectCards(QSet<QString>(s.looseCards.begin(), s.looseCards.end()));
             c.blockEditing().createBlock(QSet<QString>(s.looseCards.begin(), s.looseCards.end()), GroupRecord::Kind::Flow);
         }},
        {"convertGroup", [](auto &c, const Space &s) { c.blockEditing().convertGroup(s.plain, GroupRecord::Kind::Flow); }},
        {"convertBlockToPlainGroup", [](auto &c, const Space &s) { c.blockEditing().convertBlockToPlainGroup(s.calendar); }},
        {"dropGroup", [](auto &c, const Space &s) { c.blockEditing().dropGroup(s.plain, s.flow, QPointF(-5000, -5000)); }},
        {"materializeAssignSlots", [this](auto &c, const Space &s) {
             // The slots are filled by file reference, not by card id, so the references are
             // looked up first. "S1" is the one stage in the flow block's configuration.
             QStringList files;
             for (const QString &id : s.looseCards)
                 files.append(cardRow(id)->fileRefId);
             c.blockEditing().materializeAssignSlots(s.flow, {{"S1", files}});
         }},
        {"copyCardsToGroups", [](auto &c, const Space &s) {
             // One gesture with two destinations, a group and its own child, so a single step
             // touches both levels.
             c.cardEditing().copyCardsToGroups({{s.looseCards[0], 30, 60, 0}, {s.looseCards[1], 0, 0, 0}},
                                           {{s.looseCards[0], s.plain}, {s.looseCards[1], s.child}});
         }},
        {"arrangeGroup", [](auto &c, const Space &s) { c.groupEditing().arrangeGroup(s.plain, GroupRecord::ArrangementRule::Name); }},
        {"toggleAutomatic", [](auto &c, const Space &s) {
             c.groupEditing().performGroupLayout(GroupLayoutAction::toggleAutomatic(), s.plain);
         }},
        {"resizeGroup", [](auto &c, const Space &s) { c.groupEditing().resizeGroup(s.child, QRectF(20, 60, 700, 500)); }},
        {"dropSelection", [](auto &c, const Space &s) {
             // The cards cross: a loose one enters the plain group while a member leaves it, so
             // one drop covers joining and leaving together.
             CanvasSelectionDrop drop;
             drop.cardMoves = {{s.looseCards[0], 30, 60, 0}, {s.plainCards[0], 2600, 0, 0}};
             drop.cardGroupChanges = {{s.looseCards[0], s.plain}, {s.plainCards[0], std::nullopt}};
             drop.raiseIslands.cardIds = {s.looseCards[0], s.plainCards[0]};
             c.groupEditing().dropSelection(drop);
         }},
    };
    for (const auto &[name, edit] : edits) {
        for (int n = 1; n < 40; ++n) {
            SCOPED_TRACE(testing::Message() << name << ", write " << n << " fails");
            stopFailingWrites();
            execute("DELETE FROM cards");
            execute("DELETE FROM groups");
            // A coordinator kept from the previous run would still hold its undo entries and the
            // deleted rows.
            coordinator.reset();
            const Space space = build();
            // Opens the coordinator before the failure is armed; opening may write healed group
            // frames, and those writes must not use up the budget meant for the edit.
            const Rows before = settledRows();
            // The budget drops by one before each row write, and the write that brings it to 0 is
            // aborted. With n = 1 that is the first write, with n = 3 the third.
            failWritesFrom(n);
            edit(c(), space);
            // The undo below deletes and inserts rows itself, so the triggers have to be gone by
            // then.
            stopFailingWrites();
            const bool ranThrough = queue->read([](Database &db) {
                return db.fetchScalar("SELECT n FROM temp.fault_budget")->toInt64() > 0;
            });
            // An empty history claims that nothing happened, so the rows must prove it; any
            // difference would be a change the user could not undo.
            if (c().history().canvasUndoStack().isEmpty()) {
                EXPECT_EQ(rows(), before) << "a change was left without an undo entry";
            } else {
                // An edit made of several writes still counts as one step, so a single undo has to
                // bring all of the rows back.
                EXPECT_EQ(c().history().canvasUndoStack().size(), 1);
                undoLast();
                EXPECT_EQ(rows(), before);
            }
            if (ranThrough)
                break; // every later n lets the whole edit through
        }
    }
}

} // namespace
} // namespace zelvo::test
