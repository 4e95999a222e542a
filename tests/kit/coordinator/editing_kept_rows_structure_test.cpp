/*
 * Runs a table of edits, each on a newly built space, and holds them all to the same checks. The
 * first test measures the edit, compares the published state with a reload and the kept rows with
 * a full read, and expects one undo to bring back rows and links. The second changes the database
 * between the keeping of the rows and the edit, so that the kept rows are out of date when the
 * edit begins. In both, the coordinator is reset before makeSpace() refills the tables, so no kept
 * rows pass from one case to the next.
 */
#include "editing_fixture.h"
#include "kept_rows_checks.h"

#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/relations/association_store.h"

#include <functional>

namespace zelvo::test {
namespace {

/// Edits that make, dissolve, remove, rename, open and close, stow and copy, and those of links, plan, record and
/// publish from the rows kept between edits: new rows and changed links are taken into the kept rows without a read
/// of the whole space.
class EditingKeptRowsStructureTest : public EditingFixture
{
protected:
    // Ids of what makeSpace() stored, by which the cases pick their targets; they are valid only
    // until the next makeSpace() deletes those rows.
    struct Space
    {
        QString parent, child, plain, low;
        QStringList inChild, inPlain, loose;
        QString link;
    };
    struct Case
    {
        const char *name;
        // Must record exactly one undo step and change a row or a link, since the first test
        // asserts both.
        std::function<void(SessionCoordinator &, const Space &)> edit;
        /// Run before the rows are kept, outside what is measured; none for most.
        std::function<void(SessionCoordinator &, const Space &)> before = {};
    };

    /// An arranged parent holding a child group with two cards; a plain group with three cards and a card of a
    /// trashed file; a group lying below the others; loose cards, one of a file that also has a card in the plain
    /// group; a link between a loose card's file and a plain card's file.
    Space makeSpace()
    {
        // The cases of a test share one database, so what the previous case left is cleared first.
        execute("DELETE FROM associations");
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        Space s;
        s.parent = namedGroup("Parent", {}, QRectF(0, 0, 900, 800));
        s.child = namedGroup("Child", s.parent, QRectF(20, 60, 500, 400));
        s.plain = namedGroup("Plain", {}, QRectF(1200, 0, 600, 500));
        s.low = namedGroup("Low", {}, QRectF(2000, 0, 400, 300));
        execute("UPDATE groups SET auto_arrange = 1 WHERE id IN (?, ?)", {s.parent, s.child});
        // Low keeps the z-order it was created with and so lies beneath these three, which gives
        // the raising case something to change.
        execute("UPDATE groups SET z_order = 5 WHERE id IN (?, ?, ?)", {s.parent, s.child, s.plain});
        for (int i = 0; i < 2; ++i)
            s.inChild.append(card(s.child, 40 + 170.0 * i, 100));
        for (int i = 0; i < 3; ++i)
            s.inPlain.append(card(s.plain, 1220 + 170.0 * i, 60));
        card(s.low, 2020, 40);
        addCard(addRef("/f/gone.png", "trashed"), s.plain, 1240, 300);
        for (int i = 0; i < 2; ++i)
            s.loose.append(card({}, 170.0 * i, 1000));
        // A second card for the file of the last plain card: removing loose[2] therefore leaves
        // its file on the canvas, unlike removing inChild[0].
        s.loose.append(addCard(cardRow(s.inPlain[2])->fileRefId, {}, 400, 1000));
        // Links join files, not cards, hence the file ids. It starts with no direction, so giving
        // it one later is a real change.
        s.link = AssociationStore(queue)
                     .create(sessionId, cardRow(s.loose[0])->fileRefId, cardRow(s.inPlain[0])->fileRefId, std::nullopt,
                             AssociationRecord::Direction::None, QStringLiteral("user"),
                             QDateTime::fromSecsSinceEpoch(1'700'000'000))
                     .id;
        return s;
    }

    // Read separately because an edit that touches only links leaves the group and card rows as
    // they were.
    std::vector<AssociationRecord> links() const { return AssociationStore(queue).associations(sessionId); }

    static QList<Case> cases()
    {
        return {
            {"a group renamed",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().commitGroupRename(s.plain, "Renamed"); }},
            {"a child group dissolved, its parent re-laid",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().dissolveGroup(s.child); }},
            {"a group removed with its cards",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().removeGroup(s.plain); }},
            {"a child group removed with its cards",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().removeGroup(s.child); }},
            {"a card taken off the canvas, its file's other card staying",
             [](SessionCoordinator &c, const Space &s) { c.cardEditing().removeCard(s.loose[2]); }},
            {"the last card of a file taken off the canvas",
             [](SessionCoordinator &c, const Space &s) { c.cardEditing().removeCard(s.inChild[0]); }},
            {"a group collapsed",
             [](SessionCoordinator &c, const Space &s) { c.cardEditing().toggleGroupCollapsed(s.plain); }},
            {"a child group collapsed, its parent re-laid",
             [](SessionCoordinator &c, const Space &s) { c.cardEditing().toggleGroupCollapsed(s.child); }},
            {"groups collapsed by a command",
             [](SessionCoordinator &c, const Space &s) {
                 c.cardEditing().materializeGroupVisibility({s.plain, s.child}, true, false);
             }},
            {"every group stowed", [](SessionCoordinator &c, const Space &) { c.blockEditing().stowAllGroups(); }},
            {"stowed groups put back",
             [](SessionCoordinator &c, const Space &) { c.blockEditing().restoreGroupPositions(); },
             [](SessionCoordinator &c, const Space &) { c.blockEditing().stowAllGroups(); }},
            {"a group made of loose cards",
             [](SessionCoordinator &c, const Space &s) {
                 c.groupEditing().createGroupSelecting({s.loose[0], s.loose[1]});
             }},
            {"cards of two groups moved into a new named group",
             [](SessionCoordinator &c, const Space &s) {
                 // One card each from Plain and Child; both groups keep other cards, so neither is
                 // emptied by the move.
                 c.groupEditing().moveCardsToNewGroup({s.inPlain[1], s.inChild[1]}, "Picked", false);
             }},
            {"a flow block made around cards",
             [](SessionCoordinator &c, const Space &s) {
                 c.blockEditing().createBlock({s.loose[0], s.loose[1]}, GroupRecord::Kind::Flow);
             }},
            {"an empty calendar made at a point",
             [](SessionCoordinator &c, const Space &) {
                 // The point lies right of and below everything makeSpace() places: the groups end
                 // at x 2400 and the loose cards start at y 1000.
                 c.blockEditing().createBlock(GroupRecord::Kind::Calendar, QPointF(3000, 2000));
             }},
            {"a group's island raised",
             [](SessionCoordinator &c, const Space &s) { c.groupEditing().raiseGroupIsland(s.low); }},
            {"a link drawn",
             [](SessionCoordinator &c, const Space &s) {
                 // A different pair from the one makeSpace() links, so this adds a link instead of
                 // repeating the existing one.
                 c.associationEditing().createAssociation(s.loose[1], s.inPlain[1]);
             }},
            {"a link deleted",
             [](SessionCoordinator &c, const Space &s) { c.associationEditing().deleteAssociation(s.link); }},
            {"a link labelled",
             [](SessionCoordinator &c, const Space &s) { c.associationEditing().setAssociationLabel(s.link, "cites"); }},
            {"a link given a direction",
             [](SessionCoordinator &c, const Space &s) {
                 c.associationEditing().setAssociationDirection(s.link, AssociationRecord::Direction::Forward);
             }},
            {"a card copied into a group",
             [](SessionCoordinator &c, const Space &s) {
                 // The point is inside Plain's frame (x 1200 to 1800, y 0 to 500), and the map
                 // names Plain as the group for the copy.
                 c.cardEditing().copyCardsToGroups({CardMove{s.loose[1], 1300, 200}}, {{s.loose[1], s.plain}});
             }},
            {"cards copied loose",
             [](SessionCoordinator &c, const Space &s) {
                 // Cards without an entry in the map are copied loose, even though both originals
                 // are in groups; the points lie below all groups.
                 c.cardEditing().copyCardsToGroups({CardMove{s.inPlain[0], 600, 1400}, CardMove{s.inChild[0], 800, 1400}},
                                               {});
             }},
        };
    }
};

TEST_F(EditingKeptRowsStructureTest, AnEditPublishesOnceWhatAReloadGivesAndUndoRestoresTheRows)
{
    for (const Case &testCase : cases()) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        const Space s = makeSpace();
        settledRows();
        // Runs ahead of the snapshots: putting groups back needs them stowed first, and that
        // stowing must count neither as part of the edit nor in what the undo restores.
        if (testCase.before)
            testCase.before(c(), s);
        const Rows before = rows();
        const std::vector<AssociationRecord> linksBefore = links();
        // Not always zero, because a preparing edit has already recorded its own step.
        const qsizetype steps = c().history().canvasUndoStack().size();

        expectOnePublicationWithoutWholeSpaceReads(footprintOf(c(), queue, [&] { testCase.edit(c(), s); }));

        ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1);
        // Guards against a case that does nothing, which would pass the undo comparison without
        // proving anything; link edits satisfy it through the second half.
        EXPECT_TRUE(rows() != before || links() != linksBefore);
        expectPublishedEqualsReload(c(), queue, sessionId);
        expectKeptRowsEqualAFullRead(c(), queue, sessionId);
        undoLast();
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(links(), linksBefore);
    }
}

// Another writer changes the space after the rows were kept, adding cards of new files: the edit works on, records
// and publishes what the database holds then, the new files included.
TEST_F(EditingKeptRowsStructureTest, AnEditAfterAnotherWriterAddedRowsWorksOnTheRowsAsTheyAreNow)
{
    for (const Case &testCase : cases()) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        const Space s = makeSpace();
        settledRows();
        if (testCase.before)
            testCase.before(c(), s);
        // Reads the rows so that they are kept now; without this the writes below might be picked
        // up by a first read and nothing would be out of date.
        c().publisher().canvasRows().rows();

        // Goes straight to the database, past the coordinator, as a second writer would.
        execute("UPDATE cards SET x = x + 35, y = y + 15 WHERE group_id IN (?, ?)", {s.child, s.plain});
        card(s.plain, 1600, 300);
        card({}, 900, 3000);
        // The baseline is taken after the foreign writes: an undo that returned to the rows kept
        // earlier would lose the 35 and 15 shifts and the two added cards.
        const Rows written = rows();
        testCase.edit(c(), s);

        ASSERT_FALSE(c().history().canvasUndoStack().isEmpty());
        // Both checks compare with the database as it is after the edit, so a foreign card missing
        // from the published state or from the kept rows shows up here.
        expectPublishedEqualsReload(c(), queue, sessionId);
        expectKeptRowsEqualAFullRead(c(), queue, sessionId);
        undoLast();
        EXPECT_EQ(rows(), written) << "the undo state is the other writer's, not the rows kept before it wrote";
    }
}

} // namespace
} // namespace zelvo::test
