/*
 * Exercises link, group and selection edits made through the coordinator, and checks them in three
 * places: the stored rows, the undo stack with its labels and kinds, and the calls that reach a
 * canvas view. Tests lay out cards, groups and links with the fixture, drive c(), then read the
 * database back through the stores. Where the order of calls matters, a recording view is
 * attached. Its log has to be emptied with take() after attaching or preparing a selection, since
 * those calls would otherwise mix with the ones being compared.
 */
#include "editing_fixture.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QCoroTask>

#include <functional>
#include <vector>

namespace zelvo::test {
namespace {

using Direction = AssociationRecord::Direction;

/// A canvas view that records, in order, what the coordinator tells it about selections and links.
class SelectionRecordingView final : public CanvasViewPort
{
public:
    // Snapshots leave no log entry, so a rebuild does not disturb the exact call lists that the
    // tests compare.
    void apply(const CanvasSnapshot &, const QSet<QString> &, const QSet<QString> &, bool,
               const PreparedCardLayers &) override
    {
    }
    void setAssociationSelection(const std::optional<QString> &id) override
    {
        // A cleared link selection is logged as "association -", which keeps it apart from the
        // selection of a real id.
        calls.append("association " + id.value_or("-"));
    }
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &) override {}
    QSet<QString> setSelection(const QSet<QString> &cardIds, bool notify) override
    {
        // A QSet has no fixed iteration order, so the ids are sorted to give the same text on
        // every run: {b, a} is logged as "cards [a,b]".
        QStringList ids(cardIds.cbegin(), cardIds.cend());
        ids.sort();
        // The suffix makes the flag visible, so an expected "cards []" also states that the
        // coordinator passed notify as false.
        calls.append(QString("cards [%1]").arg(ids.join(QLatin1Char(','))) + (notify ? " notify" : ""));
        // The request is handed back unchanged, so this view never narrows a selection.
        return cardIds;
    }
    void setSelectedGroupIds(const QSet<QString> &groupIds) override
    {
        QStringList ids(groupIds.cbegin(), groupIds.cend());
        ids.sort();
        calls.append(QString("groups [%1]").arg(ids.join(',')));
    }
    void refreshGroupSelectionVisual() override { calls.append("refresh groups"); }
    bool showAllAssociations() const override { return showAll; }
    void setShowAllAssociations(bool show) override
    {
        // The flag is kept as well as logged, because it can be read back through
        // showAllAssociations().
        showAll = show;
        calls.append(show ? "show all" : "show selected");
    }
    void refreshAssociationEdges() override { calls.append("refresh edges"); }

    /// What the coordinator said since the last call.
    QStringList take() { return std::exchange(calls, {}); }

    // Filled by the overrides and emptied by take(). Tests compare the list as a whole, so a
    // repeated or misplaced call fails them as surely as an absent one.
    QStringList calls;
    // A test may set this directly to play a view that changed by itself, which leaves no log
    // entry.
    bool showAll = false;
};

class EditingAssociationsTest : public EditingFixture
{
protected:
    // Reads through a new store on each call, so the result is what the database holds and not
    // what the coordinator last published.
    std::vector<AssociationRecord> links() const { return AssociationStore(queue).associations(sessionId); }
    // Links join file references, not cards, so a card id has to be turned into its reference
    // before a link is added by hand. The card must exist, as the row is dereferenced directly.
    QString refOf(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
};

TEST_F(EditingAssociationsTest, DrawingALinkCreatesItOnceSelectsItAndUndoTakesItAway)
{
    const QString a = card(), b = card({}, 300); // files 1.png and 2.png
    // The twin shares the file reference of a, so a link between the two would join a file to
    // itself.
    const QString twin = addCard(refOf(a), {}, 600);
    // Starting with a selected card gives meaning to the later check for an empty card selection:
    // selecting the new link must have replaced it.
    c().selection().selectCards({a});

    c().associationEditing().canvasViewDidRequestAssociate(a, twin); // two cards of one file: nothing at all
    EXPECT_TRUE(links().empty());
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);

    c().associationEditing().canvasViewDidRequestAssociate(a, b);
    ASSERT_EQ(links().size(), 1u);
    const AssociationRecord link = links().front();
    EXPECT_EQ(link.direction, Direction::None);
    EXPECT_EQ(link.label, std::nullopt);
    EXPECT_EQ(link.createdBy, "user");
    EXPECT_EQ(c().selection().selectedAssociationId(), link.id);
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    // The label names the files in the order in which the link was drawn, from a to b.
    EXPECT_EQ(labels(), QStringList{"关联『1.png』与『2.png』"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::CreateAssociation);

    // Either order finds the link that is there; no second entry.
    const std::optional<AssociationCreateOutcome> again = c().associationEditing().createAssociation(b, a);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, AssociationCreateOutcome::Kind::Existing);
    EXPECT_EQ(again->record.id, link.id);
    EXPECT_EQ(labels().size(), 1);

    undoLast();
    EXPECT_TRUE(links().empty());
}

TEST_F(EditingAssociationsTest, LabelsAndDirectionsRecordOnlyRealChanges)
{
    const QString a = card(), b = card({}, 300);
    const QString link = addAssociation(refOf(a), refOf(b));
    // One edit and the state expected after it. The cases run in order on the same link, so each
    // starts from what the one before it stored, and reordering them changes which edits count as
    // real.
    struct Case
    {
        // Expected to return true in every case, also where nothing changes: the result says that
        // the link accepted the edit, not that an undo entry was added.
        std::function<bool(SessionCoordinator &)> edit;
        std::optional<QString> label; // the entry it adds, none for no entry
        std::optional<QString> storedLabel;
        Direction storedDirection;
    };
    // Labels are trimmed before they are compared with the stored one. Blank text on an unlabelled
    // link changes nothing, " draft \n" is stored as "draft", and a plain "draft" after that is no
    // change. Directions work alike: Forward twice gives one entry, and Backward swaps the names
    // in the label. The eight cases add five entries in all.
    const QList<Case> cases{
        {[&](auto &s) { return s.associationEditing().setAssociationLabel(link, QString("  \n")); }, std::nullopt, std::nullopt,
         Direction::None},
        {[&](auto &s) { return s.associationEditing().setAssociationLabel(link, QString(" draft \n")); }, "给关联加标签『draft』",
         "draft", Direction::None},
        {[&](auto &s) { return s.associationEditing().setAssociationLabel(link, QString("draft")); }, std::nullopt, "draft",
         Direction::None},
        {[&](auto &s) { return s.associationEditing().setAssociationLabel(link, std::nullopt); }, "清除关联标签", std::nullopt,
         Direction::None},
        {[&](auto &s) { return s.associationEditing().setAssociationDirection(link, Direction::Forward); },
         "设关联方向『1.png』→『2.png』", std::nullopt, Direction::Forward},
        {[&](auto &s) { return s.associationEditing().setAssociationDirection(link, Direction::Forward); }, std::nullopt, std::nullopt,
         Direction::Forward},
        {[&](auto &s) { return s.associationEditing().setAssociationDirection(link, Direction::Backward); },
         "设关联方向『2.png』→『1.png』", std::nullopt, Direction::Backward},
        {[&](auto &s) { return s.associationEditing().setAssociationDirection(link, Direction::None); }, "取消关联方向", std::nullopt,
         Direction::None},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // The cases share their assertions, so the index is what tells in a failure message which
        // one broke.
        SCOPED_TRACE(i);
        // Taken before the edit, so the check is for exactly one more entry, whatever the earlier
        // cases have added.
        const qsizetype entries = c().history().canvasUndoStack().size();
        EXPECT_TRUE(cases[i].edit(c()));
        const AssociationRecord stored = *AssociationStore(queue).association(link);
        EXPECT_EQ(stored.label, cases[i].storedLabel);
        EXPECT_EQ(stored.direction, cases[i].storedDirection);
        if (cases[i].label) {
            // This has to be an ASSERT: it leaves the test before last() could be called on an
            // empty stack.
            ASSERT_EQ(c().history().canvasUndoStack().size(), entries + 1);
            EXPECT_EQ(c().history().canvasUndoStack().last().label, *cases[i].label);
            EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::EditAssociation);
        } else {
            EXPECT_EQ(c().history().canvasUndoStack().size(), entries);
        }
    }
}

TEST_F(EditingAssociationsTest, DeletingClearsTheSelectedLinkAndRefusesForeignOrUnknownLinks)
{
    const QString a = card(), b = card({}, 300);
    const QString link = addAssociation(refOf(a), refOf(b));
    const QString other = SessionStore(queue).createSession("Other", {}, at(1)).id;
    const QString foreignFrom = addRef("/o/1.png"), foreignTo = addRef("/o/2.png");
    // Moving the references to the other space by SQL puts both ends of the foreign link outside
    // the space the coordinator edits.
    execute("UPDATE file_refs SET session_id = ? WHERE id IN (?, ?)", {other, foreignFrom, foreignTo});
    const QString foreign = test::SpaceBuilder(queue).association(
        {.space = other, .from = foreignFrom, .to = foreignTo, .createdAt = at(1)});

    EXPECT_FALSE(c().associationEditing().deleteAssociation(foreign));
    EXPECT_FALSE(c().associationEditing().deleteAssociation("NO-SUCH-LINK"));
    EXPECT_FALSE(c().associationEditing().setAssociationLabel(foreign, QString("x")));
    // A false result alone would not prove that the foreign link survived, so its row is looked up
    // as well.
    EXPECT_TRUE(AssociationStore(queue).association(foreign));

    // Selected first, so that the empty selection further down can only come from the deletion.
    c().selection().selectAssociation(link);
    EXPECT_EQ(c().selection().selectedAssociationId(), link);
    EXPECT_TRUE(c().associationEditing().deleteAssociation(link));
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);
    EXPECT_EQ(labels(), QStringList{"删除『1.png』与『2.png』的关联"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::RemoveAssociation);
    undoLast();
    EXPECT_EQ(links().size(), 1u);
}

TEST_F(EditingAssociationsTest, AnArchivedSpaceRefusesEveryLinkEdit)
{
    const QString a = card(), b = card({}, 300), d = card({}, 600);
    const QString link = addAssociation(refOf(a), refOf(b));
    // The link is made before archiving, which gives the delete, label and direction edits a real
    // target. Their refusal then comes from the archived state and not from an unknown id.
    SessionStore(queue).archive(sessionId, at(1));
    // No link joins a and d yet, so this would otherwise be a new link and not a lookup of an
    // existing one.
    EXPECT_EQ(c().associationEditing().createAssociation(a, d), std::nullopt);
    EXPECT_FALSE(c().associationEditing().deleteAssociation(link));
    EXPECT_FALSE(c().associationEditing().setAssociationLabel(link, QString("x")));
    EXPECT_FALSE(c().associationEditing().setAssociationDirection(link, Direction::Forward));
    EXPECT_EQ(links().size(), 1u);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingAssociationsTest, RaisingAnIslandRecordsOnlyWhenItWasNotOnTop)
{
    const QString low = namedGroup("Low");
    const QString high = namedGroup("High", {}, QRectF(600, 0, 300, 300));
    // The order is set by SQL so that high is clearly on top, whatever order the fixture gives new
    // groups.
    execute("UPDATE groups SET z_order = 5 WHERE id = ?", {high});
    card(low, 20, 60);

    c().groupEditing().raiseGroupIsland(high); // on top already
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    c().groupEditing().raiseGroupIsland(low);
    // Only the relative order is compared, which leaves the coordinator free to choose the number
    // that low receives.
    EXPECT_GT(groupRow(low)->zOrder, groupRow(high)->zOrder);
    EXPECT_EQ(labels(), QStringList{"置顶组『Low』"});
    // Raising is filed under the same kind as moving groups; the label is what tells the two
    // apart.
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveGroups);
}

TEST_F(EditingAssociationsTest, SelectionReportsKeepCardGroupAndLinkSelectionsApart)
{
    const QString g = namedGroup("G");
    const QString inner = namedGroup("Inner", g, QRectF(10, 40, 200, 200));
    const QString a = card(g, 20, 60), b = card(inner, 30, 80), loose = card({}, 900);
    const QString link = addAssociation(refOf(a), refOf(loose));
    c().selection().selectAssociation(link);

    // The view reports cards and groups together. They end up in separate selections, and the link
    // selected before is dropped.
    c().selection().canvasViewDidChangeSelection({a}, {g, inner});
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{a});
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(c().selection().spatialSelectionGroupIds(), (QSet<QString>{g, inner}));

    c().selection().canvasViewDidSelectGroup(g);
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    // Members are gathered through nested groups: a lies in g itself and b in Inner, whose parent
    // is g. The loose card stays out.
    EXPECT_EQ(c().selection().selectedGroupMemberCardIds(), (QSet<QString>{a, b}));

    c().selection().selectAssociation("NO-SUCH-LINK"); // unknown: nothing changes
    EXPECT_EQ(c().selection().selectedGroupId(), g);
    c().selection().selectAssociation(link);
    EXPECT_EQ(c().selection().selectedGroupId(), std::nullopt);
    // Without a selected group the result is nullopt rather than an empty set.
    EXPECT_EQ(c().selection().selectedGroupMemberCardIds(), std::nullopt);
    // The link joins the files of a and loose, so it touches loose but not b.
    EXPECT_EQ(c().associationEditing().associationsTouchingCard(loose).size(), 1);
    EXPECT_TRUE(c().associationEditing().associationsTouchingCard(b).isEmpty());
}

TEST_F(EditingAssociationsTest, TheViewHearsOfEachLinkSelectionOnceThroughEditsUndoAndRedo)
{
    const QString a = card(), b = card({}, 300);
    SelectionRecordingView view;
    c().attach(&view);
    // Discards whatever attaching itself reported, so the next take() starts from the first edit.
    view.take();
    // Undo and redo return coroutine tasks; waitFor runs each to its end, so the following take()
    // sees all of its calls. A failed ASSERT inside these lambdas leaves only the lambda, not the
    // test.
    const auto undo = [&] { ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation())); };
    const auto redo = [&] { ASSERT_TRUE(QCoro::waitFor(c().history().redoCanvasMutation())); };

    c().associationEditing().canvasViewDidRequestAssociate(a, b);
    const QString link = c().selection().selectedAssociationId().value_or(QString());
    ASSERT_FALSE(link.isEmpty());
    // The order is part of the expectation: the card selection is cleared before the link is shown
    // as selected.
    EXPECT_EQ(view.take(), (QStringList{"cards []", "association " + link}));

    // Drawing the same link again selects what is already selected: nothing to tell.
    c().associationEditing().canvasViewDidRequestAssociate(b, a);
    // The card selection is still cleared again; it is only the association call that is left out.
    EXPECT_EQ(view.take(), QStringList{"cards []"});

    // Undoing the creation takes the link and its selection away; redoing brings the link back unselected.
    undo();
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);
    EXPECT_EQ(view.take(), QStringList{"association -"});
    redo();
    EXPECT_EQ(view.take(), QStringList{});

    c().selection().selectAssociation(link);
    EXPECT_EQ(view.take(), (QStringList{"cards []", "association " + link}));
    // Deleting the selected link clears the highlight once, although the rebuild checks the selection again.
    ASSERT_TRUE(c().associationEditing().deleteAssociation(link));
    EXPECT_EQ(view.take(), QStringList{"association -"});
    // Undoing the deletion restores the link, not its selection.
    undo();
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(view.take(), QStringList{});

    // A card selection ends the link selection.
    c().selection().selectAssociation(link);
    view.take();
    // This change comes from the view, so the cards are not sent back to it. The link highlight is
    // the one thing it still has to be told about.
    c().selection().canvasViewDidChangeSelection({a});
    EXPECT_EQ(view.take(), QStringList{"association -"});
    c().selection().selectAssociation("unknown");
    EXPECT_EQ(view.take(), QStringList{});
}

TEST_F(EditingAssociationsTest, AGroupSelectedFromTheCoordinatorIsShownOnTheView)
{
    const QString group = namedGroup("A");
    const QString a = card(group, 20, 60), b = card({}, 600);
    const QString link = addAssociation(refOf(a), refOf(b));
    c().selection().adoptGroupSelection(group); // no view yet: only the fields
    EXPECT_EQ(c().selection().selectedGroupId(), group);

    SelectionRecordingView view;
    c().attach(&view);
    // A selected link gives the adoption below something to clear.
    c().selection().selectAssociation(link);
    view.take();
    c().selection().adoptGroupSelection(group);
    // The cards are cleared and the group ids set before the visual refresh, so the refresh works
    // on the new selection. The link is cleared last.
    EXPECT_EQ(view.take(), (QStringList{"cards []", QString("groups [%1]").arg(group), "refresh groups",
                                        "association -"}));
    EXPECT_EQ(c().selection().selectedGroupId(), group);
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);
}

// Grouping and making blocks select what they made; the view selected only the cards, so it must be told.
TEST_F(EditingAssociationsTest, AGroupOrBlockMadeFromSelectedCardsIsShownSelectedOnTheView)
{
    // Each maker gets cards of its own (a and b, then d, then e), since making a group or block
    // moves its cards into it.
    const QString a = card({}, 20, 60), b = card({}, 300, 60), d = card({}, 600, 60), e = card({}, 900, 60);
    SelectionRecordingView view;
    c().attach(&view);
    const std::vector<std::function<std::optional<QString>()>> makers{
        [&] { return c().groupEditing().groupCards({a, b}); },
        [&] { return c().blockEditing().createBlock(QSet<QString>{d}, GroupRecord::Kind::Flow); },
        [&] { return c().blockEditing().createBlock(QSet<QString>{e}, GroupRecord::Kind::Calendar); },
    };
    for (const auto &make : makers) {
        // Emptied before each maker, so the search below cannot find the calls of the one before.
        view.take();
        const std::optional<QString> made = make();
        ASSERT_TRUE(made);
        const QStringList calls = view.take();
        // Only the neighbours of this call are checked, not the whole list, so other calls may
        // come before or after them.
        const qsizetype shown = calls.indexOf(QString("groups [%1]").arg(*made));
        // One bound covers two failures: indexOf gives -1 when the group was never shown, and 0
        // would leave no earlier call for at(shown - 1) to read.
        ASSERT_GE(shown, 1) << calls.join(" | ").toStdString();
        EXPECT_EQ(calls.at(shown - 1), "cards []");
        // value() gives an empty string past the end of the list, so an absent refresh fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(calls.value(shown + 1), "refresh groups");
        EXPECT_EQ(c().selection().selectedGroupId(), made);
        EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    }
}

TEST_F(EditingAssociationsTest, ShowingAllLinksIsPassedToTheViewOnlyWhereItDiffers)
{
    SelectionRecordingView view;
    c().attach(&view);
    view.take();
    c().selection().toggleShowAllAssociations();
    EXPECT_TRUE(c().selection().showAllAssociations());
    // The view's flag changes before the edges are refreshed, so the refresh already sees the new
    // setting.
    EXPECT_EQ(view.take(), (QStringList{"show all", "refresh edges"}));
    c().selection().toggleShowAllAssociations();
    EXPECT_EQ(view.take(), (QStringList{"show selected", "refresh edges"}));

    // A view that already shows all links is left alone when the coordinator catches up.
    view.showAll = true;
    // Two toggles have brought the coordinator back to false, so this one turns it to true, which
    // the view already has. Neither the setter nor the refresh is called.
    c().selection().toggleShowAllAssociations();
    EXPECT_TRUE(c().selection().showAllAssociations());
    EXPECT_EQ(view.take(), QStringList{});
}

} // namespace
} // namespace zelvo::test
