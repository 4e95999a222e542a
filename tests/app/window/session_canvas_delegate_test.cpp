// The canvas view's delegate of an open space: gestures reported to it reach the coordinator and the store.

#include "kit/coordinator/core/stored_viewport_writes.h"
#include "app/window/session_canvas_delegate.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/app_dock_presentation.h"
#include "kit/coordinator/core/app_dock_records.h"
#include "kit/coordinator/core/selection_move.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/block_config.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include "tests/kit/coordinator/editing_fixture.h"
#include "tests/kit/coordinator/snapshot_publisher_testing.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMimeData>

#include <nlohmann/json.hpp>

#include <functional>

namespace zelvo::test {
namespace {

/// The arguments of a space command for these cards ("compare", "removeCards"), as the view's menu and key give them.
nlohmann::json compareArguments(const QStringList &ids)
{
    // Starting from array() keeps the value a JSON array even for an empty id list, where a
    // default json value would be null.
    nlohmann::json cards = nlohmann::json::array();
    for (const QString &id : ids)
        cards.push_back(id.toStdString());
    // A braced list of pairs that begin with a string becomes a JSON object, so the ids "a" and
    // "b" give {"cards":["a","b"]}.
    return {{"cards", cards}};
}

// Carries just the group's id. That is enough for the dissolve, remove and keep-in-place commands
// but too little for "performGroupLayout", which one test uses to provoke a failed command.
nlohmann::json groupArguments(const QString &groupId)
{
    return {{"group", groupId.toStdString()}};
}

using namespace std::chrono_literals;

// Shared base of the tests here. Tests first write rows through the fixture, then open the
// coordinator with c(), act through delegate() and compare the stored rows, the published snapshot
// or the history. The two row readers are made public because the lambdas in the drop table are
// not members and call them through a reference to the fixture.
class SessionCanvasDelegateTest : public EditingFixture
{
public:
    using EditingFixture::cardRow;
    using EditingFixture::groupRow;

protected:
    // Fetches the delegate on first use and keeps it, which also opens the coordinator if there is
    // none yet. Since the pointer is cached, a test that puts another coordinator in place has to
    // do so before the first call, or drop the cached pointer as reopen() does.
    CanvasViewDelegate &delegate()
    {
        if (!m_delegate)
            m_delegate = SessionCanvasDelegate::forCoordinator(c());
        return *m_delegate;
    }
    // Marks the space archived, after which the edits are refused. Tests undo this with
    // markActive() on the same gate.
    void closeGate() { c().editGate().markArchived(); }
    /// Lets go of the card at (x, 0), as a drag does.
    void moveCard(const QString &card, double x)
    {
        // Goes through the command and not straight to the store, so a call with the gate open
        // also records an undo step. The undo tests rely on that: two calls give a stack of two.
        delegate().runCommand(view, QStringLiteral("applyCardMoves"), canvas_drop_arguments::cardMoves({{card, x, 0, 0}}));
    }
    /// The next `c()` opens a new coordinator (with its own delegate) on the stored rows.
    void reopen()
    {
        // The cached delegate has to go together with its coordinator. If it stayed, delegate()
        // would keep handing out the one bound to the released coordinator instead of asking for a
        // new one.
        m_delegate.reset();
        coordinator.reset();
        processEvents();
    }

    /// Lets the history queue's restore worker run to its end.
    void runRestores()
    {
        // Measures real time, not the test clock, because the restore worker finishes in its own
        // time. The loop gives up after 30 seconds so that a stuck worker fails the test instead
        // of hanging it.
        QElapsedTimer waited;
        waited.start();
        while (c().history().historyRestoreTask() && waited.elapsed() < 30'000) {
            // Advancing by zero gives the test clock a turn without moving its time, so delays
            // such as the viewport save come no closer while a restore is awaited.
            clock->advance(0ms);
            QCoreApplication::sendPostedEvents();
            // Looked at again because the two calls above may have finished the task.
            // WaitForMoreEvents blocks until an event comes, and with the restore already done
            // there might be none to wake it.
            if (c().history().historyRestoreTask())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // A fatal assertion in a helper ends just the helper. The calling test goes on and its own
        // checks of the rows then run as well.
        ASSERT_FALSE(c().history().historyRestoreTask()) << "the restore worker did not finish";
    }

    // Reads the viewport from the database and not from the coordinator, so it also works once the
    // coordinator is gone. An empty optional means that no viewport has been stored for this
    // space.
    std::optional<QString> storedViewport() const
    {
        // Viewport writes may still be under way when the test clock has run. Without this wait
        // the read below could see the row as it was before them.
        StoredViewportWrites::waitForWrites();
        return SessionStore(queue).session(sessionId).canvasViewport;
    }

    // Passed to the delegate's calls as the view that reports the gesture. Its own delegate field
    // stays unset except in the tests that assign it.
    CanvasView view{std::make_shared<ThumbnailCache>()};

private:
    // A strong reference, so the delegate outlives a coordinator that a test releases. The test of
    // a late viewport save needs exactly that.
    std::shared_ptr<CanvasViewDelegate> m_delegate;
};

// The coordinator keeps one delegate; views hold it weakly, and a released coordinator is no longer called.
TEST_F(SessionCanvasDelegateTest, TheCoordinatorKeepsItsOneDelegateForAsLongAsItLives)
{
    // Held as a shared pointer on purpose: it keeps the delegate alive past the coordinator, so
    // the second half of the test has something to call.
    const std::shared_ptr<CanvasViewDelegate> first = SessionCanvasDelegate::forCoordinator(c());
    EXPECT_EQ(SessionCanvasDelegate::forCoordinator(c()), first);
    view.delegate = first;

    // Someone still holding the delegate after the coordinator went finds it answering nothing.
    const QString card = this->card();
    // The id was fetched before this point because the card is needed after the coordinator has
    // gone. Running the events afterwards lets work already queued in the event loop finish before
    // the delegate is questioned.
    coordinator.reset();
    processEvents();
    // The cast is needed because coordinator() belongs to SessionCanvasDelegate, while the factory
    // hands out the base type.
    EXPECT_EQ(static_cast<SessionCanvasDelegate &>(*first).coordinator(), nullptr);
    first->runCommand(view, QStringLiteral("applyCardMoves"), canvas_drop_arguments::cardMoves({{card, 500, 500, 0}}));
    EXPECT_FALSE(first->allowsOrderChanges(view));
    // The command asked for x = 500. The stored row still at 0 shows that it wrote nothing.
    EXPECT_EQ(cardRow(card)->x, 0);
}

// Drops ------------------------------------------------------------------------------------------------------------

struct DropCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from case to case, as GoogleTest demands.
    const char *name;
    bool gateOpen;
    /// Runs the drop through the delegate; the ids are of a loose card and of two plain groups with a card each.
    std::function<void(CanvasViewDelegate &, CanvasView &, const QString &card, const QString &group,
                       const QString &block)>
        drop;
    /// What the stored rows should show afterwards.
    std::function<void(SessionCanvasDelegateTest &, const QString &card, const QString &group, const QString &block)>
        expectChanged;
};

// The parameter is an index into dropCases(), not the case itself, so a failing test is reported
// by a number and a name instead of a dump of function objects.
class SessionCanvasDelegateDropTest : public SessionCanvasDelegateTest, public ::testing::WithParamInterface<int>
{
};

// Built on the first call and kept for the whole run. Both the test body and the name generator
// use it, and a function-local static is ready whichever of them comes first; the returned
// reference stays valid for the same reason.
const QList<DropCase> &dropCases()
{
    static const QList<DropCase> cases{
        {"SelectionDropIntoGroup", true,
         [](CanvasViewDelegate &d, CanvasView &v, const QString &card, const QString &group, const QString &) {
             // One command carries the move, the change of group and the raising of the card, and
             // the test later expects them to make a single undo step together.
             CanvasSelectionDrop drop;
             drop.cardMoves = {{card, 20, 30, 1}};
             drop.cardGroupChanges = {{card, group}};
             drop.raiseIslands.cardIds = {card};
             d.runCommand(v, QStringLiteral("dropSelection"), canvas_drop_arguments::selectionDrop(drop));
         },
         [](SessionCanvasDelegateTest &t, const QString &card, const QString &group, const QString &) {
             EXPECT_EQ(t.cardRow(card)->groupId, group);
         }},
        {"CardsMovedWithAGroupChange", true,
         [](CanvasViewDelegate &d, CanvasView &v, const QString &card, const QString &group, const QString &) {
             // The same change of group as in the case before, but sent as the second argument of
             // a plain card move, so both routes into a group are covered.
             d.runCommand(v, QStringLiteral("applyCardMoves"),
                          canvas_drop_arguments::cardMoves({{card, 20, 30, 0}}, {{card, group}}));
         },
         [](SessionCanvasDelegateTest &t, const QString &card, const QString &group, const QString &) {
             EXPECT_EQ(t.cardRow(card)->groupId, group);
         }},
        {"GroupsMovedWithTheirCards", true,
         [](CanvasViewDelegate &d, CanvasView &v, const QString &, const QString &group, const QString &) {
             // The group starts at x = 600 in the test, so a stored 900 can only come from this
             // frame. The empty lists mean that no card or further group is named as moving along.
             d.runCommand(v, QStringLiteral("applyGroupMoves"),
                          canvas_drop_arguments::groupMoves({{group, QRectF(900, 900, 400, 400)}}, {}, {}));
         },
         [](SessionCanvasDelegateTest &t, const QString &, const QString &group, const QString &) {
             EXPECT_EQ(t.groupRow(group)->x, 900);
         }},
        {"GroupNestedIntoAnother", true,
         [](CanvasViewDelegate &d, CanvasView &v, const QString &, const QString &group, const QString &other) {
             // The new frame lies inside the other group: that one spans x 2000 to 2600 and y 0 to
             // 600, and this one 2020 to 2420 and 60 to 460.
             d.runCommand(v, QStringLiteral("reparentPlainGroup"),
                          canvas_drop_arguments::groupReparent(group, other, QRectF(2020, 60, 400, 400), {}));
         },
         [](SessionCanvasDelegateTest &t, const QString &, const QString &group, const QString &other) {
             EXPECT_EQ(t.groupRow(group)->parentId, other);
         }},
    };
    return cases;
}

// Runs one case twice on the same rows, first with the gate closed and then open. The closed pass
// must leave rows and history untouched, which is also what lets the open pass count its steps
// from zero.
TEST_P(SessionCanvasDelegateDropTest, DropsLandAsOneStepAndAClosedGateLeavesTheStoredState)
{
    const DropCase &drop = dropCases().at(GetParam());
    const QString group = namedGroup("Docs", {}, QRectF(600, 0, 400, 400));
    this->card(group, 620, 40); // a group with a member, so it survives every edit
    const QString block = namedGroup("Other", {}, QRectF(2000, 0, 600, 600));
    this->card(block, 2400, 300);
    const QString card = this->card();
    // Opens the coordinator before the rows are copied, so anything that opening writes is already
    // part of the state compared against.
    c();
    const Rows before = rows();

    // Closed has to come first. After an open pass the rows would no longer equal the copy and the
    // undo stack would not be empty.
    for (const bool gateOpen : {false, true}) {
        SCOPED_TRACE(gateOpen ? "gate open" : "gate closed");
        gateOpen ? c().editGate().markActive() : c().editGate().markArchived();
        drop.drop(delegate(), view, card, group, block);
        if (!gateOpen) {
            EXPECT_EQ(rows(), before);
            EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
            continue;
        }
        drop.expectChanged(*this, card, group, block);
        // Exactly one step, even where a drop changes both the place and the group of a card, so
        // that a single undo takes the whole drop back.
        EXPECT_EQ(c().history().canvasUndoStack().size(), 1);
    }
}

// Range excludes its upper end, so this gives the indexes 0, 1, 2 and 3 for the four cases. A case
// added to the list needs a higher bound here or it is not run.
INSTANTIATE_TEST_SUITE_P(Drops, SessionCanvasDelegateDropTest, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(dropCases().at(info.param).name);
                         });

// The view draws a drop before the space answers: a drop the space refuses (an archived space) publishes the
// stored places again, so the dragged cards and groups go back where they were.
TEST_F(SessionCanvasDelegateTest, ARefusedDropPutsTheDraggedItemsBackFromTheStore)
{
    const QString group = namedGroup("Docs", {}, QRectF(600, 0, 400, 400));
    const QString member = this->card(group, 620, 40);
    const QString card = this->card({}, 10, 10);
    c();
    closeGate();
    // Makes sure the stored place differs from the 999 used below; otherwise a card put back could
    // not be told from one that stayed at the drop point.
    ASSERT_EQ(cardRow(card)->x, 10);
    // Cards and groups share one map, keyed by id, which also lets the count at the end of the
    // loop cover both kinds at once.
    QHash<QString, double> stored; // where the published snapshot shows each card and group before the drops
    for (const CardRecord &shown : c().publisher().snapshot().cards)
        stored.insert(shown.id, shown.x);
    for (const GroupRecord &shown : c().publisher().snapshot().groups)
        stored.insert(shown.id, shown.x);
    struct Case
    {
        const char *command;
        nlohmann::json arguments;
    };
    CanvasSelectionDrop drop;
    drop.cardMoves = {{card, 999, 10, 0}};
    // The commands all run against the same archived space. A resize keeps the group's x at 600
    // and changes its width, yet it is checked like the others, because the drawn snapshot shifts
    // the group's x as well.
    const QList<Case> cases{
        {"dropSelection", canvas_drop_arguments::selectionDrop(drop)},
        {"applyCardMoves", canvas_drop_arguments::cardMoves({{card, 999, 10, 0}}, {{card, group}})},
        {"applyGroupMoves",
         canvas_drop_arguments::groupMoves({{group, QRectF(999, 0, 400, 400)}}, {{member, 999, 40, 0}}, {})},
        {"resizeGroup", canvas_drop_arguments::groupFrame(group, QRectF(600, 0, 999, 400))},
        {"copyCardsToGroups", canvas_drop_arguments::cardCopies({{card, 999, 10, 0}}, {})},
        {"liftSubgroup", canvas_drop_arguments::subgroupLift(group, QRectF(999, 0, 400, 400), {})},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.command);
        // The view drew the card and the group at the drop point; the refused drop republishes the stored places.
        CanvasSnapshot drawn = c().publisher().snapshot();
        for (CardRecord &shown : drawn.cards)
            shown.x = 999;
        for (GroupRecord &shown : drawn.groups)
            shown.x = 999;
        // Puts the drawn places straight into the publisher without touching the store. Without
        // this the snapshot would already show the stored places, and the checks below would pass
        // even if the refusal published nothing.
        SnapshotPublisherTesting::setSnapshot(c().publisher(), drawn);
        delegate().runCommand(view, QString::fromLatin1(item.command), item.arguments);
        for (const CardRecord &shown : c().publisher().snapshot().cards)
            EXPECT_EQ(shown.x, stored.value(shown.id)) << qPrintable(shown.id);
        for (const GroupRecord &shown : c().publisher().snapshot().groups)
            EXPECT_EQ(shown.x, stored.value(shown.id)) << qPrintable(shown.id);
        // The loops above look only at items that are present. Comparing the totals also catches a
        // card or group that dropped out of the republished snapshot, or a copy that slipped in.
        EXPECT_EQ(c().publisher().snapshot().cards.size() + c().publisher().snapshot().groups.size(), stored.size());
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    }
}

// A transfer to another space from the context menu is refused while this space is archived, as the space's own
// transfer is: nothing is written and nothing recorded.
TEST_F(SessionCanvasDelegateTest, ATransferToAnotherSpaceIsRefusedInAnArchivedSpace)
{
    const QString card = this->card();
    // The destination really exists in the same database, so the refusal cannot be put down to an
    // unknown space.
    const QString other = SessionStore(queue).createSession("Other", {}, clock->now()).id;
    c();
    const nlohmann::json arguments = {{"cards", {card.toStdString()}}, {"destination", other.toStdString()},
                                      {"mode", "move"}};
    closeGate();
    delegate().runCommand(view, QStringLiteral("transferToSpace"), arguments);
    ASSERT_TRUE(cardRow(card).has_value());
    // The mode is "move", so a transfer that ran would have taken the card out of this space. The
    // row must still be here and still name this space.
    EXPECT_EQ(cardRow(card)->sessionId, sessionId);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

// The view reads what a command answered: the registry's result when it ran, null when the space refused it or it
// failed.
TEST_F(SessionCanvasDelegateTest, ACommandAnswersItsResultAndNullWhenItDidNotRun)
{
    const QString group = namedGroup("Docs");
    this->card(group);
    c();
    // A complete set of arguments. It is sent twice, once with the gate open and once closed, so
    // the null of the second call comes from the gate alone.
    const nlohmann::json fit = {{"group", group.toStdString()}, {"action", "fit"}};
    const nlohmann::json ran = delegate().runCommand(view, QStringLiteral("performGroupLayout"), fit);
    ASSERT_TRUE(ran.is_object());
    ASSERT_TRUE(ran.contains("recorded")) << ran.dump();
    // Does not assume that fitting changes this group. It asks for agreement instead: "recorded"
    // is true exactly when one step is on the undo stack.
    EXPECT_EQ(ran["recorded"].get<bool>(), c().history().canvasUndoStack().size() == 1);
    // Arguments that do not fit fail before anything runs.
    EXPECT_TRUE(delegate().runCommand(view, QStringLiteral("performGroupLayout"), groupArguments(group)).is_null());
    closeGate();
    EXPECT_TRUE(delegate().runCommand(view, QStringLiteral("performGroupLayout"), fit).is_null());
}

// A link drawn from one card to another is made and selected; drawn again the same link is selected, and an
// archived space makes none.
TEST_F(SessionCanvasDelegateTest, ALinkDrawnBetweenTwoCardsIsMadeAndSelected)
{
    const QString a = this->card(), b = this->card({}, 300);
    c();
    // The refused attempt comes first, while nothing is selected and the history is empty, so both
    // checks after it start from a known state.
    closeGate();
    delegate().runCommand(view, QStringLiteral("createAssociation"), canvas_drop_arguments::association(a, b));
    EXPECT_EQ(c().selection().selectedAssociationId(), std::nullopt);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    c().editGate().markActive();
    delegate().runCommand(view, QStringLiteral("createAssociation"), canvas_drop_arguments::association(a, b));
    // No selection turns into an empty string, which the next line rejects. The id is kept to
    // compare with the second drawing.
    const QString link = c().selection().selectedAssociationId().value_or(QString());
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(c().history().canvasUndoStack().size(), 1);
    // Without clearing, the link would still be selected from the first drawing and the check
    // below would prove nothing.
    c().selection().clearAssociationSelection();
    // Drawn with its ends swapped, from b to a. It finds the link made from a to b and selects
    // that, and the undo stack stays at one step.
    delegate().runCommand(view, QStringLiteral("createAssociation"), canvas_drop_arguments::association(b, a));
    EXPECT_EQ(c().selection().selectedAssociationId(), link);
    EXPECT_EQ(c().history().canvasUndoStack().size(), 1);
}

// Plain text offers no file to import. The drop is answered with false and the error is set for
// the view, while no import is counted as running and no card appears.
TEST_F(SessionCanvasDelegateTest, AnOutsideDropWithNothingUsableIsRefusedWithTheImportError)
{
    c();
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(delegate().didDropExternalPasteboard(view, text, QPointF()));
    EXPECT_TRUE(c().viewRequests().externalImportError().has_value());
    EXPECT_EQ(c().viewRequests().externalImportCount(), 0);
    EXPECT_TRUE(cards().empty());
}

// Compare ----------------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, CompareOpensForTwoToSixFilesAndOtherwiseHintsOrDoesNothing)
{
    // Seven is one more than the limit of six, so the list serves for the refusal as a whole and
    // for the valid cases in slices.
    QStringList ids;
    for (int i = 0; i < 7; ++i)
        ids << this->card();
    // The second card points at the same file reference as the first. Two such cards still open
    // the overlay with two entries, so entries are counted per card and not per distinct file.
    const QString ref = cardRow(ids[0])->fileRefId;
    const QString sameFile = addCard(ref);
    const QString withoutRef = this->card();
    // A card whose file the snapshot does not know.
    CanvasSnapshot snapshot = c().publisher().snapshot();
    // The file is taken out of the published snapshot only; the card's row keeps its reference.
    // Compare therefore finds no file for this card, though the card itself exists.
    snapshot.refsById.remove(cardRow(withoutRef)->fileRefId);
    SnapshotPublisherTesting::setSnapshot(c().publisher(), snapshot);
    const QString limit = CanvasFeedbackLocalization::compareLimit(6);

    struct Case
    {
        const char *name;
        QStringList cardIds;
        // How many entries the overlay should show. Zero means that it stays closed.
        qsizetype refs;
        bool hint;
    };
    // The limit counts the cards whose files are known. Six cards plus one without its file are
    // seven ids but six files, so the overlay opens without a hint, while seven known files give
    // the hint and no overlay. A single known file gives neither.
    const QList<Case> cases{
        {"one card", {ids[0]}, 0, false},
        {"one card and one without its file", {ids[0], withoutRef}, 0, false},
        {"two cards of one file", {ids[0], sameFile}, 2, false},
        {"six", ids.mid(0, 6), 6, false},
        {"six and one without its file", ids.mid(0, 6) << withoutRef, 6, false},
        {"seven", ids, 0, true},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // Each case needs a closed overlay, because a compare sent while one is open closes it
        // instead. The hint is reset too, since it would otherwise last until its clock runs out,
        // and the test clock stands still here.
        c().viewRequests().closeCompare();
        ViewRequestsTesting::setCompareLimitHint(c().viewRequests(), std::nullopt);
        delegate().runCommand(view, QStringLiteral("compare"), compareArguments(item.cardIds));
        EXPECT_EQ(c().viewRequests().compareRefs().size(), item.refs);
        EXPECT_EQ(delegate().isCompareOverlayActive(view), item.refs > 0);
        EXPECT_EQ(c().viewRequests().compareLimitHint(), item.hint ? std::optional(limit) : std::nullopt);
    }
}

// Follows one overlay through its life: refused with seven cards, opened with three, closed by
// repeating the request, then opened with two to check the preview key.
TEST_F(SessionCanvasDelegateTest, CompareToggleClosesTheOverlayAndAValidCompareClearsTheLimitHint)
{
    QStringList ids;
    for (int i = 0; i < 7; ++i)
        ids << this->card();
    c();
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids));
    ASSERT_TRUE(c().viewRequests().compareLimitHint());
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids.mid(0, 3)));
    EXPECT_EQ(c().viewRequests().compareRefs().size(), 3);
    EXPECT_FALSE(c().viewRequests().compareLimitHint()) << "a valid compare clears the hint at once";
    // Five seconds is longer than the hint lasts, so a clock left over from the refused compare
    // would have fired by now.
    clock->advance(5s);
    EXPECT_EQ(c().viewRequests().compareRefs().size(), 3) << "the cancelled hint clock touches nothing";

    // The same request again closes the overlay; so does any other.
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids.mid(0, 3)));
    EXPECT_TRUE(c().viewRequests().compareRefs().isEmpty());

    // While the overlay is open the preview toggle does nothing.
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids.mid(0, 2)));
    delegate().runCommand(view, QStringLiteral("toggleCardPreview"), compareArguments(ids.mid(0, 2)));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

// Counted from the first request, the second comes at 2 s. At 4 s the first hint's three seconds
// are over, but the second hint is only 2 s old and still shows; at 5 s it has had its full time
// and is gone.
TEST_F(SessionCanvasDelegateTest, TheLimitHintClearsItselfAfterThreeSecondsUnlessReplaced)
{
    QStringList ids;
    for (int i = 0; i < 7; ++i)
        ids << this->card();
    c();
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids));
    clock->advance(2s);
    delegate().runCommand(view, QStringLiteral("compare"), compareArguments(ids)); // a newer hint restarts the clock
    clock->advance(2s);
    EXPECT_TRUE(c().viewRequests().compareLimitHint());
    clock->advance(1s);
    EXPECT_FALSE(c().viewRequests().compareLimitHint());
    // The task is cleared along with the text, so nothing is left pending once the hint has gone.
    EXPECT_FALSE(c().viewRequests().compareLimitHintTask());
}

// Escape -----------------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, EscapeClosesTheFirstOpenOverlayOnly)
{
    struct Case
    {
        const char *name;
        bool compare, selectionMove, preview;
        // What handleEscape() should return: true when it closed something, false when the key is
        // left to the canvas.
        bool consumed;
        // What is still open afterwards.
        bool compareAfter, selectionMoveAfter, previewAfter;
    };
    // The order is compare first, then the selection move. With all three set, one key press
    // closes the compare overlay and leaves the other two for later presses.
    const QList<Case> cases{
        {"nothing open", false, false, false, false, false, false, false},
        {"compare and preview", true, false, true, true, false, false, true},
        {"all three", true, true, true, true, false, true, true},
        {"selection move and preview", false, true, true, true, false, false, true},
        // Asked for but not shown (no inspector here): Escape leaves it to the canvas.
        {"preview", false, false, true, false, false, false, true},
    };
    c();
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // The three states are set directly for every case, so nothing carries over from the one
        // before. Two blank records are enough, since an overlay counts as open when its list is
        // not empty.
        ViewRequestsTesting::setCompareRefs(c().viewRequests(), item.compare ? FileRefRecordList{FileRefRecord{}, FileRefRecord{}} : FileRefRecordList{});
        AuditTesting::setSelectionMove(c().audit(), item.selectionMove ? std::optional(SelectionMove{}) : std::nullopt);
        ViewRequestsTesting::setPreviewIslandOpen(c().viewRequests(), item.preview);
        EXPECT_EQ(delegate().handleEscape(view), item.consumed);
        EXPECT_EQ(!c().viewRequests().compareRefs().isEmpty(), item.compareAfter);
        EXPECT_EQ(c().audit().selectionMove().has_value(), item.selectionMoveAfter);
        EXPECT_EQ(c().viewRequests().previewIslandOpen(), item.previewAfter);
    }
}

// Undo and redo ----------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, UndoAndRedoMoveTheRequestedCursorAndRefuseWhileComparing)
{
    const QString card = this->card({}, 0, 0);
    c();
    moveCard(card, 100);
    moveCard(card, 200);
    ASSERT_EQ(c().history().canvasUndoStack().size(), 2);

    struct Case
    {
        const char *name;
        bool compareOpen;
        bool undo; // else redo
        // Expected both of the can-undo or can-redo question and of the request itself, so a menu
        // entry is enabled exactly when its action would start.
        bool started;
        double xAfter;
    };
    // The cases build on each other and depend on their order. The card goes from 200 to 100 to 0
    // by two undos, a third undo finds nothing to do, and the redo brings it back to 100. The
    // refused requests in between leave it where it was.
    const QList<Case> cases{
        {"undo while comparing", true, true, false, 200},
        {"undo", false, true, true, 100},
        {"undo again", false, true, true, 0},
        {"undo at the start", false, true, false, 0},
        {"redo while comparing", true, false, false, 0},
        {"redo", false, false, true, 100},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        ViewRequestsTesting::setCompareRefs(c().viewRequests(), item.compareOpen ? FileRefRecordList{FileRefRecord{}, FileRefRecord{}}
                                            : FileRefRecordList{});
        // Asked before the request is made, because the request itself moves the cursor and could
        // change the answer.
        const bool can = item.undo ? delegate().canUndoCanvasMutation(view) : delegate().canRedoCanvasMutation(view);
        EXPECT_EQ(can, item.started);
        EXPECT_EQ(item.undo ? delegate().undoCanvasMutation(view) : delegate().redoCanvasMutation(view), item.started);
        // A request that returned true has only started the restore; the row changes once the
        // worker has run. When nothing was started this returns at once.
        runRestores();
        EXPECT_EQ(cardRow(card)->x, item.xAfter);
    }
}

// Three moves put the history at position 3. Two undos sent without a pause aim at 2 and then 1,
// so the second counts from where the first is heading and not from where the rows still are.
TEST_F(SessionCanvasDelegateTest, RepeatedUndoRequestsQueueFromTheRequestedPosition)
{
    const QString card = this->card({}, 0, 0);
    c();
    for (const double x : {100.0, 200.0, 300.0})
        moveCard(card, x);
    EXPECT_TRUE(delegate().undoCanvasMutation(view));
    EXPECT_TRUE(delegate().undoCanvasMutation(view));
    // Read before any restore has run, while both targets are still waiting in the order they were
    // asked for.
    EXPECT_EQ(c().history().pendingHistoryTargets(), IntList({2, 1}));
    runRestores();
    // Position 1 is the state after the first move, hence x = 100.
    EXPECT_EQ(cardRow(card)->x, 100);
}

// Requests ---------------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, RemovingCardsRecordsOneStepPerCardAndNoneWithTheGateClosed)
{
    // The removal is sent twice for the same cards: once refused, which must leave all three rows,
    // and once accepted.
    const QStringList ids{this->card(), this->card(), this->card()};
    c();
    closeGate();
    delegate().runCommand(view, QStringLiteral("removeCards"), compareArguments(ids));
    EXPECT_EQ(cards().size(), 3u);
    c().editGate().markActive();
    // Four ids go in and three steps come out. The unknown id adds no step and does not keep the
    // other cards from being removed.
    delegate().runCommand(view, QStringLiteral("removeCards"), compareArguments(ids + QStringList{"unknown"}));
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(c().history().canvasUndoStack().size(), 3);
}

TEST_F(SessionCanvasDelegateTest, GroupRequestsFollowTheGate)
{
    const QString group = namedGroup("Docs");
    this->card(group);
    c();
    // Closed comes first, so the pending requests and the destination are known to be empty before
    // the open pass fills them.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        open ? c().editGate().markActive() : c().editGate().markArchived();
        delegate().didDoubleClickGroupTitle(view, group);
        delegate().runCommand(view, QStringLiteral("requestGroupDissolve"), groupArguments(group));
        delegate().runCommand(view, QStringLiteral("requestGroupRemove"), groupArguments(group));
        delegate().runCommand(view, QStringLiteral("setGroupDestination"),
                              {{"group", group.toStdString()}, {"directory", "/home/u/Docs"}});
        // Editing, dissolving and removing only leave a request pending here; the group itself
        // stays, which is why its row can still be read below. Setting the destination is the one
        // call of the four that records a step.
        EXPECT_EQ(c().groupEditing().pendingGroupEdit().has_value(), open);
        EXPECT_EQ(c().groupEditing().pendingGroupDissolve(), open ? std::optional(group) : std::nullopt);
        EXPECT_EQ(c().groupEditing().pendingGroupRemove(), open ? std::optional(group) : std::nullopt);
        EXPECT_EQ(groupRow(group)->suggestedDest, open ? std::optional<QString>("/home/u/Docs") : std::nullopt);
        EXPECT_EQ(c().history().canvasUndoStack().size(), open ? 1 : 0);
    }
    // The same folder again is no new step.
    delegate().runCommand(view, QStringLiteral("setGroupDestination"),
                          {{"group", group.toStdString()}, {"directory", "/home/u/Docs"}});
    EXPECT_EQ(c().history().canvasUndoStack().size(), 1);
    // A destination set by command is marked as the user's choice, not just stored as a path.
    EXPECT_EQ(groupRow(group)->destSource, Source::User);
}

// The menus are told the space's state: open or archived (where no files are offered to move to a folder), and
// whether a group without subgroups exists; the Trash entry reaches the transfers' confirmation.
TEST_F(SessionCanvasDelegateTest, TheMenuContextFollowsTheSpaceAndTheTrashEntryAsksForConfirmation)
{
    // A parent with one child gives exactly one group without subgroups: the child is a leaf, the
    // parent is not.
    const QString parent = namedGroup("Docs");
    const QString child = namedGroup("Old", parent);
    const QString inChild = this->card(child);
    c();
    // The leaf group is reported in both states, since it describes what the space holds. Only the
    // archived flag and the offer to move files to a folder change with the gate.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "archived");
        open ? c().editGate().markActive() : c().editGate().markArchived();
        const CanvasMenuContext context = delegate().menuContext(view);
        EXPECT_EQ(context.isArchived, !open);
        EXPECT_EQ(context.busyReason, std::nullopt);
        EXPECT_TRUE(context.hasLeafGroups);
        EXPECT_EQ(context.canMoveToDirectory, open);
        EXPECT_FALSE(context.hasApplyResult);
    }
    // The loop ended with the space archived, so the gate is opened again before the Trash request
    // is sent.
    c().editGate().markActive();
    delegate().runCommand(view, QStringLiteral("requestTrashCards"), {{"cards", {inChild.toStdString()}}});
    EXPECT_EQ(c().transfers().pendingTrashRequest(), std::optional(QSet<QString>{inChild}));
}

// Group layout and copies reach the coordinator's own operations, behind its gate.
TEST_F(SessionCanvasDelegateTest, GroupLayoutAndCopiesReachTheCoordinatorBehindItsGate)
{
    const QString group = namedGroup("Docs");
    const QString member = this->card(group);
    const QString loose = this->card();
    c();
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        open ? c().editGate().markActive() : c().editGate().markArchived();
        // Taken anew in each pass, because the count after it is compared with the cards of that
        // pass and not with those at the start of the test.
        const std::size_t cardsBefore = cards().size();
        EXPECT_EQ(delegate().canEditGroupLayout(view, group), open);
        delegate().runCommand(view, QStringLiteral("resizeGroup"),
                              canvas_drop_arguments::groupFrame(group, QRectF(0, 0, 900, 800)));
        delegate().runCommand(view, QStringLiteral("copyCardsToGroups"),
                              canvas_drop_arguments::cardCopies({{loose, 500, 300, 0}}, {}));
        // Compares the outcome with the gate as two truth values: the width must be 900 when open
        // and must not be when closed.
        EXPECT_EQ(groupRow(group)->manualWidth == 900, open);
        EXPECT_EQ(cards().size(), cardsBefore + (open ? 1 : 0));
        // The resize and the copy are separate commands, so the open pass records two steps.
        EXPECT_EQ(c().history().canvasUndoStack().size(), open ? 2 : 0);
    }
    // Neither the resize nor the copy of the loose card takes the group's own card out of it.
    EXPECT_TRUE(cardRow(member)->groupId == group);
}

TEST_F(SessionCanvasDelegateTest, KeepingFilesInPlaceTogglesFromTheGroupsAction)
{
    const QString group = namedGroup("Docs");
    this->card(group);
    for (const auto &[stored, expected] :
         QList<std::pair<QString, GroupRecord::Action>>{{"keep", GroupRecord::Action::Move},
                                                       {"move", GroupRecord::Action::Keep}}) {
        SCOPED_TRACE(stored.toStdString());
        execute("UPDATE groups SET action = ? WHERE id = ?", {stored, group});
        // The action was changed by SQL behind the coordinator's back. A new coordinator starts
        // from the value just written, so the toggle is not judged against what an earlier one had
        // loaded.
        reopen();
        delegate().runCommand(view, QStringLiteral("toggleGroupKeepingFilesInPlace"), groupArguments(group));
        EXPECT_EQ(groupRow(group)->action, expected);
    }
}

// Calendar ---------------------------------------------------------------------------------------------------------

// A menu item that shows a day turns its calendar block to that day and focuses it, through the view's delegate;
// an item that does not carry exactly a block and a day changes nothing.
TEST_F(SessionCanvasDelegateTest, RevealingACalendarDateTurnsTheBlockToTheDayAndFocusesIt)
{
    // The block starts as a week calendar on 2025-03-17 with no day in focus. The refused items
    // are compared with exactly this state.
    const QString block = namedGroup("Cal", {}, QRectF(0, 0, 900, 500), "calendar",
                                     R"({"calendar":{"mode":"week","weekStart":"2025-03-17"},"stages":[]})");
    // This test enters through the view's own method, so the view needs its delegate. The
    // coordinator keeps the delegate alive after this temporary pointer is gone.
    view.delegate = SessionCanvasDelegate::forCoordinator(c());
    // Reads the row again on each call, so the checks see what was stored and not an earlier copy.
    // It assumes that the block exists and holds a calendar, as it does throughout this test.
    const auto calendarOf = [&] { return *groupRow(block)->blockConfig->calendar; };

    struct Refused
    {
        const char *what;
        QVariant data;
    };
    // Each item breaks one condition: the number of entries, the list itself, the type of the day,
    // or a block that exists. The number 20250602 is not taken for a day, although its digits
    // spell one.
    const QList<Refused> refused{
        {"no data", QVariant()},
        {"one string", QStringList{block}},
        {"three strings", QStringList{block, "2025-06-02", "2025-06-03"}},
        {"a string, not a list", QVariant(block)},
        {"a list with a number", QVariantList{block, 20250602}},
        {"an unknown block", QStringList{"NO-SUCH", "2025-06-02"}},
    };
    for (const Refused &item : refused) {
        SCOPED_TRACE(item.what);
        QAction action;
        action.setData(item.data);
        view.revealCalendarDate(action);
        EXPECT_EQ(calendarOf().weekStart.rawValue(), "2025-03-17");
        EXPECT_EQ(calendarOf().focusedSlot, std::nullopt);
    }
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    // A day outside the shown week moves the week there and focuses it; the panel shows the day's files.
    c().viewRequests().showCalendarDetails();
    // Confirms that the panel is on its other tab, so that finding it on the files later shows a
    // real change.
    ASSERT_EQ(c().viewRequests().calendarPanelTab(), CalendarPanelTab::Details);
    QAction reveal;
    reveal.setData(QStringList{block, "2025-06-04"});
    view.revealCalendarDate(reveal);
    // The week begins on the requested day itself: 2025-06-04 is a Wednesday, and the start is not
    // moved back to the Monday.
    EXPECT_EQ(calendarOf().weekStart.rawValue(), "2025-06-04");
    EXPECT_EQ(calendarOf().focusedSlot, std::optional<QString>("2025-06-04"));
    EXPECT_EQ(c().viewRequests().calendarPanelTab(), CalendarPanelTab::Files);

    // A list of two strings given as variants counts too; a day already shown keeps the week where it is.
    QAction shown;
    shown.setData(QVariantList{block, QString("2025-06-05")});
    view.revealCalendarDate(shown);
    // The week from 2025-06-04 runs to 2025-06-10, so 2025-06-05 is already shown. Only the focus
    // moves to it.
    EXPECT_EQ(calendarOf().weekStart.rawValue(), "2025-06-04");
    EXPECT_EQ(calendarOf().focusedSlot, std::optional<QString>("2025-06-05"));

    // With the space archived the panel still turns to the files, but the block stays as it was.
    c().editGate().markArchived();
    reveal.setData(QStringList{block, "2025-09-01"});
    view.revealCalendarDate(reveal);
    // 2025-09-01 lies far outside the shown week, so an accepted request would have moved the
    // week's start.
    EXPECT_EQ(calendarOf().weekStart.rawValue(), "2025-06-04");
}

// Viewport ---------------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, OnlyTheLastViewportOfABurstIsStoredAndNoneInAnArchivedSpace)
{
    c();
    // Ten changes 40 ms apart. The last one has x = 10 and the scale 1.0 + 10 / 10 = 2.0, the
    // values looked for in the store.
    for (int i = 1; i <= 10; ++i) {
        delegate().didChangeViewport(view, CanvasViewport{double(i), 0, 1.0 + i / 10.0});
        clock->advance(40ms);
    }
    // At this point 400 ms have passed since the first change and 40 ms since the last, and
    // nothing has been written yet. The 500 ms below are enough for the pending save to fall due.
    EXPECT_EQ(storedViewport(), std::nullopt);
    // The scale is handed on at once with every change; it does not wait for the save.
    EXPECT_DOUBLE_EQ(c().viewLink().canvasScale(), 2.0);
    clock->advance(500ms);
    ASSERT_TRUE(storedViewport());
    // Compares the parsed viewport and not the text, so the test does not depend on how the JSON
    // is written.
    EXPECT_EQ(CanvasViewport::fromStoredJson(*storedViewport()), (CanvasViewport{10, 0, 2.0}));

    closeGate();
    delegate().didChangeViewport(view, CanvasViewport{-5, -5, 0.5});
    // Twice the wait that was enough for the first save, so a save made despite the archived space
    // would show up here.
    clock->advance(1s);
    EXPECT_EQ(CanvasViewport::fromStoredJson(*storedViewport()), (CanvasViewport{10, 0, 2.0}));
    EXPECT_DOUBLE_EQ(c().viewLink().canvasScale(), 0.5) << "the scale follows the view even when nothing is stored";
}

// The fixture's cached pointer keeps the delegate alive while the coordinator goes with a save
// still pending. When the clock passes the time of that save, it must do nothing and leave the row
// without a viewport.
TEST_F(SessionCanvasDelegateTest, AViewportSaveDueAfterTheCoordinatorWentSavesNothing)
{
    c();
    delegate().didChangeViewport(view, CanvasViewport{3, 4, 1.5});
    coordinator.reset();
    processEvents();
    clock->advance(1s);
    EXPECT_EQ(storedViewport(), std::nullopt);
}

// Drags out --------------------------------------------------------------------------------------------------------

TEST_F(SessionCanvasDelegateTest, DraggingOutMarksTheDockApplicationsThatCannotTakeTheFiles)
{
    QStringList asked;
    SessionCoordinator::Services services;
    services.clock = clock;
    // Answers for the system which applications can open the files. Paths containing "viewer" or
    // "chat" count as able, and the files asked about are noted for the check at the end.
    services.applicationsAbleToOpen = [&](const QStringList &files, const QStringList &apps) {
        asked = files;
        QSet<QString> able;
        for (const QString &app : apps) {
            if (app.contains("viewer") || app.contains("chat"))
                able.insert(app + "/"); // answers are compared as standardized paths
        }
        return able;
    };
    // Created by hand so that it gets the services above. It must be in place before the first use
    // of c() or delegate(), which would otherwise open a coordinator without them.
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    AppDockPresentation dock;
    // Builds a dock item. Without a path it has neither a last known path nor an application URL,
    // so there is nothing to ask the system about.
    const auto item = [](const QString &id, const QString &name, std::optional<QString> path) {
        AppDockItem made;
        made.bundleIdentifier = id;
        made.displayName = name;
        if (path) {
            made.lastKnownPath = *path;
            made.applicationURL = QUrl::fromLocalFile(*path);
        }
        return made;
    };
    dock.pinnedItems = {item("org.viewer", "Viewer", "/apps/viewer.desktop"),
                        item("com.openai.chat", "ChatGPT Classic", "/apps/chat.desktop"),
                        item("org.editor", "Editor", "/apps/editor.desktop")};
    dock.dynamicItems = {item("com.openai.codex", "Codex", "/apps/codex.desktop"),
                         item("org.nopath", "No path", std::nullopt)};
    dock.overflowItems = {item("org.hidden", "Hidden", "/apps/hidden.desktop")};
    DocksTesting::setAppDockPresentation(c().docks(), dock);

    // With no files there is no drag session, so the dock shows no marks at all.
    delegate().didBeginDraggingOut(view, {});
    EXPECT_FALSE(c().viewRequests().appDockDragSession()) << "an empty drag changes nothing";

    delegate().didBeginDraggingOut(view, {QUrl::fromLocalFile("/f/a.png"), QUrl::fromLocalFile("/f/b.pdf")});
    ASSERT_TRUE(c().viewRequests().appDockDragSession());
    EXPECT_EQ(c().viewRequests().appDockDragSession()->fileCount, 2);
    // The viewer is left out because it can open the files, and the editor is marked because it
    // cannot. The chat item is marked although the answer names it as able, and the first dynamic
    // item is not marked although the answer leaves it out. The item without a path and the one in
    // the overflow are not marked either.
    EXPECT_EQ(c().viewRequests().appDockDragSession()->ineligibleBundleIdentifiers,
              (QSet<QString>{"com.openai.chat", "org.editor"}));
    // The system is asked with local paths, not URLs, in the order in which the files are dragged.
    EXPECT_EQ(asked, (QStringList{"/f/a.png", "/f/b.pdf"}));
}

// Leaving the target does not clear the flag at once: it still stands after 100 ms and is gone
// after 200 ms. That pause lets a drag cross a gap and come back without the flag dropping in
// between.
TEST_F(SessionCanvasDelegateTest, ExternalDragTargetingClearsAfterAPauseOrAtOnceWhenTheSessionEnds)
{
    c();
    delegate().didChangeExternalAppDragTargeting(view, true);
    delegate().didChangeExternalAppDragTargeting(view, false);
    clock->advance(100ms);
    EXPECT_TRUE(c().viewRequests().externalAppDragTargeting());
    delegate().didChangeExternalAppDragTargeting(view, true); // back within the pause: the clear is cancelled
    // A full second is well past the pause, so a clear that had not been cancelled would have
    // taken effect by now.
    clock->advance(1s);
    EXPECT_TRUE(c().viewRequests().externalAppDragTargeting());
    delegate().didChangeExternalAppDragTargeting(view, false);
    clock->advance(200ms);
    EXPECT_FALSE(c().viewRequests().externalAppDragTargeting());

    delegate().didChangeExternalAppDragTargeting(view, true);
    // The end of the session clears the flag without the clock being advanced, so no pause applies
    // here.
    delegate().didEndExternalAppDragSession(view);
    EXPECT_FALSE(c().viewRequests().externalAppDragTargeting());
}

} // namespace
} // namespace zelvo::test
