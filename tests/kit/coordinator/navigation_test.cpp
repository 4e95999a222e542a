// Quick preview, the preview island and Escape, the hosting of the calendar drawer and stack browse, the compare
// hint, revealing and locating, and the canvas search with a fake pipeline, on a coordinator with a fake view.

#include "kit/coordinator/core/stored_viewport_writes.h"
#include "attachment_fake_view.h"
#include "coordinator_field_access.h"
#include "editing_fixture.h"

#include "kit/coordinator/navigation/navigation.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/base/named_pools.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <limits>

namespace zelvo::test {
namespace {

/// A command pipeline that answers from a table of hits per query, or holds its answer until released.
class FakeSearchProducer final : public SearchProducer
{
public:
    // Runs as a coroutine. The request is recorded before anything can fail or wait, so tests can
    // count the calls that threw or are still held. `failing` is looked at before `holding`, so
    // with both set the call throws and leaves nothing in `held`.
    QCoro::Task<SearchProduced> produce(SearchRequest request) override
    {
        requests.append(request);
        if (failing)
            throw std::runtime_error("pipeline failed");
        // The promise is started and shared with the test, which later calls `addResult` and
        // `finish` on it. Until then the `co_await` stays suspended, so a test can answer requests
        // in whatever order it likes.
        if (holding) {
            auto promise = std::make_shared<QPromise<SearchProduced>>();
            promise->start();
            held.append(promise);
            auto future = promise->future();
            co_return co_await future;
        }
        // A query that is not in the table gives an empty list, that is, an answer without hits
        // and not a failure. The decision is handed back as it came in the request.
        co_return SearchProduced{hits.value(request.query), request.decision};
    }
    // Counts the outcomes navigation passes on instead of showing them as hits; the content is
    // dropped.
    void applyOther(const SearchProduced &) override { ++otherApplied; }

    QHash<QString, QStringList> hits;
    QList<SearchRequest> requests;
    bool failing = false;
    bool holding = false;
    // One promise per held request in the order of asking, so `held.at(0)` belongs to the oldest.
    // The entries stay after they are finished, and the indexes keep counting up through a test.
    QList<std::shared_ptr<QPromise<SearchProduced>>> held;
    int otherApplied = 0;
};

class NavigationTest : public EditingFixture
{
protected:
    // Tests put their rows in place first and attach afterwards. After a `coordinator.reset()` the
    // view has to be attached again, because the attachment belongs to the coordinator that went
    // away.
    SessionCoordinator &attached()
    {
        c().attach(&view);
        return c();
    }
    // Reads the column from the database and not from the coordinator, so it tells what was really
    // stored. Waiting for the writer first matters in both directions: a write still on its way
    // would look like none at all.
    std::optional<QString> storedViewport()
    {
        // What the viewport writer's worker has stored by now.
        StoredViewportWrites::waitForWrites();
        return queue->read([&](Database &db) -> std::optional<QString> {
            const std::optional<SqlValue> value =
                db.fetchScalar("SELECT canvas_viewport FROM sessions WHERE id = ?", {sessionId});
            // A missing row and a NULL column both read as "no viewport stored".
            if (!value || value->isNull())
                return std::nullopt;
            return value->toText();
        });
    }
    // Makes a block in week mode. With an empty focus the `focusedSlot` key is left out
    // altogether; with "2025-03-18" the text after the week start becomes
    // `,"focusedSlot":"2025-03-18"`.
    QString calendarBlock(const QString &weekStart, const QString &focus = {}, bool collapsed = false)
    {
        const QString focused = focus.isEmpty() ? QString() : QString(R"(,"focusedSlot":"%1")").arg(focus);
        // Both values go into one `arg` call, which replaces the two places together, so text from
        // the first value is never searched for further place markers.
        const QString block = namedGroup("Cal", {}, QRectF(0, 0, 900, 500), "calendar",
                                         QString(R"({"calendar":{"mode":"week","weekStart":"%1"%2},"stages":[]})")
                                             .arg(weekStart, focused));
        if (collapsed)
            execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {block});
        return block;
    }
    // Writes the row with SQL and not through an edit of the coordinator. The tests therefore call
    // it before `attached()`, or reset the coordinator afterwards so that it opens on the changed
    // rows.
    void collapse(const QString &groupId) { execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {groupId}); }
    Navigation &nav() { return c().navigation(); }
    static QPointF middleOf(const GroupRecord &group) { return QRectF(group.x, group.y, group.w, group.h).center(); }

    // Lives as long as the test and not as long as one coordinator, so its records add up over
    // resets. Tests look at the last entry, compare sizes, or clear the list first.
    FakeCanvasView view;
};

// Quick preview ------------------------------------------------------------------------------------------------------

TEST_F(NavigationTest, QuickLookListsThePresentFilesOfTheCardsInSnapshotOrder)
{
    const QString ok = addRef("/f/a.txt");
    const QString trashed = addRef("/f/b.txt", "trashed");
    const QString missing = addRef("/f/c.txt", "missing");
    const QString relocated = addRef("/f/d.txt", "relocated");
    const QString a1 = addCard(ok);
    const QString b = addCard(trashed);
    const QString cMissing = addCard(missing);
    const QString d = addCard(relocated);
    const QString a2 = addCard(ok);
    ViewRequests &requests = c().viewRequests();

    // The cards are asked for as a2, b, d, a1, but come back in snapshot order: a1, d, a2. The
    // trashed b drops out, the relocated d stays, and /f/a.txt appears twice because two cards
    // show it.
    EXPECT_EQ(requests.quickLookURLs({a2, b, d, a1}),
              (QList<QUrl>{QUrl::fromLocalFile("/f/a.txt"), QUrl::fromLocalFile("/f/d.txt"),
                           QUrl::fromLocalFile("/f/a.txt")}));

    // The trashed card is filtered here as well, and the preview starts at the first file that is
    // left.
    requests.openQuickLook({a1, b, d});
    EXPECT_EQ(requests.previewItems(), (QList<QUrl>{QUrl::fromLocalFile("/f/a.txt"), QUrl::fromLocalFile("/f/d.txt")}));
    EXPECT_EQ(requests.previewURL(), QUrl::fromLocalFile("/f/a.txt"));

    // A double click on a card whose file is gone closes the preview and keeps its list.
    requests.canvasViewDidDoubleClickCard(cMissing);
    EXPECT_EQ(requests.previewURL(), std::nullopt);
    EXPECT_EQ(requests.previewItems().size(), 2);
}

TEST_F(NavigationTest, QuickLookRequestTogglesForTheSameFilesAndSwitchesForOthers)
{
    const QString a = addCard(addRef("/f/a.txt"));
    const QString b = addCard(addRef("/f/b.txt"));
    ViewRequests &requests = c().viewRequests();

    requests.requestQuickLook({a, b});
    EXPECT_EQ(requests.previewURL(), QUrl::fromLocalFile("/f/a.txt"));
    // The second request names the files already shown, so it closes the preview.
    requests.requestQuickLook({a, b});
    EXPECT_EQ(requests.previewURL(), std::nullopt);
    // The preview is closed at this point, so {a} opens it. {b} then names another file while it
    // is open, which replaces the list and does not close the preview.
    requests.requestQuickLook({a});
    requests.requestQuickLook({b});
    EXPECT_EQ(requests.previewURL(), QUrl::fromLocalFile("/f/b.txt"));
    EXPECT_EQ(requests.previewItems(), QList<QUrl>{QUrl::fromLocalFile("/f/b.txt")});
}

// Preview island and Escape ---------------------------------------------------------------------------------------------

TEST_F(NavigationTest, PreviewIslandOpensOnlyForOneCardWithTheInspectorOpen)
{
    const QString ref = addRef("/f/a.txt");
    const QString a = addCard(ref);
    const QString b = addCard(addRef("/f/b.txt"));
    struct Case
    {
        const char *name;
        QSet<QString> selected;
        bool inspectorOpen;
        bool opens;
    };
    const QList<Case> cases = {
        {"one card", {a}, true, true},
        {"two cards", {a, b}, true, false},
        {"nothing selected", {}, true, false},
        {"inspector closed", {a}, false, false},
    };
    // The first case leaves the island open, so each case starts on a fresh coordinator. The cards
    // are rows in the database and outlive the reset, which is why their ids can be shared by the
    // cases.
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        coordinator.reset();
        DocksTesting::setInspectorOpen(c().docks(), item.inspectorOpen);
        c().selection().selectCards(item.selected);
        c().viewRequests().openPreviewIsland();
        // Where the island may not open, the request is dropped and not remembered: open, visible
        // and the reference stay unset together.
        EXPECT_EQ(c().viewRequests().previewIslandOpen(), item.opens);
        EXPECT_EQ(c().viewRequests().previewIslandVisible(), item.opens);
        EXPECT_EQ(c().viewRequests().previewIslandRef().has_value(), item.opens);
        if (item.opens)
            EXPECT_EQ(c().viewRequests().previewIslandRef()->id, ref);
    }
}

TEST_F(NavigationTest, PreviewIslandHidesWithASecondCardAndComesBackWithOne)
{
    const QString a = addCard(addRef("/f/a.txt"));
    const QString b = addCard(addRef("/f/b.txt"));
    ViewRequests &requests = c().viewRequests();
    c().selection().selectCards({a});
    requests.togglePreviewIsland();
    ASSERT_TRUE(requests.previewIslandVisible());

    // Open and visible are two separate states. A second selected card hides the island but leaves
    // it open, and while it is hidden it has no reference to show.
    c().selection().selectCards({a, b});
    EXPECT_FALSE(requests.previewIslandVisible());
    EXPECT_TRUE(requests.previewIslandOpen());
    EXPECT_FALSE(requests.previewIslandRef());
    // Escape leaves a hidden island alone and goes to the canvas.
    EXPECT_FALSE(requests.canvasViewHandleEscape());
    EXPECT_TRUE(requests.previewIslandOpen());
    // Toggling while the island may not show changes nothing.
    requests.togglePreviewIsland();
    EXPECT_TRUE(requests.previewIslandOpen());

    // Going back to one card is enough to show the island again, without another call to open it.
    // It need not be the card it was opened for: here it was a and is now b.
    c().selection().selectCards({b});
    EXPECT_TRUE(requests.previewIslandVisible());
    // Now that the island is visible, the same toggle that did nothing while it was hidden closes
    // it.
    requests.togglePreviewIsland();
    EXPECT_FALSE(requests.previewIslandOpen());
}

TEST_F(NavigationTest, EscapeClosesTheCompareOverlayFirstThenTheIsland)
{
    const QString a = addCard(addRef("/f/a.txt"));
    const QString b = addCard(addRef("/f/b.txt"));
    ViewRequests &requests = c().viewRequests();
    c().selection().selectCards({a});
    requests.openPreviewIsland();
    // The overlay is opened on top of the open island, so there are two things for Escape to
    // close.
    requests.requestCompare({a, b});
    ASSERT_EQ(requests.compareRefs().size(), 2);

    // The return value tells whether Escape was used up. The first press takes the overlay and
    // leaves the island, the second takes the island, and the third finds nothing to close and
    // returns false.
    EXPECT_TRUE(requests.canvasViewHandleEscape());
    EXPECT_TRUE(requests.compareRefs().isEmpty());
    EXPECT_TRUE(requests.previewIslandOpen());
    EXPECT_TRUE(requests.canvasViewHandleEscape());
    EXPECT_FALSE(requests.previewIslandOpen());
    EXPECT_FALSE(requests.canvasViewHandleEscape());
}

// Compare and its hint -------------------------------------------------------------------------------------------------

TEST_F(NavigationTest, CompareOpensForTwoToSixFilesAndHintsAboveThat)
{
    // Seven cards, one more than a comparison takes.
    QStringList cards;
    for (int i = 0; i < 7; ++i)
        cards.append(card());
    const QString shared = addRef("/f/shared.txt");
    const QString sharedA = addCard(shared);
    const QString sharedB = addCard(shared);
    struct Case
    {
        const char *name;
        QStringList requested;
        qsizetype opened;
        bool hint;
    };
    // Below two files the request is ignored without a hint; above six nothing opens, not even the
    // first six, and the hint appears. Two cards of one file count as two, since cards are counted
    // here and not distinct files.
    const QList<Case> cases = {
        {"six", cards.mid(0, 6), 6, false},
        {"seven", cards, 0, true},
        {"one", cards.mid(0, 1), 0, false},
        {"two cards of one file", {sharedA, sharedB}, 2, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        // Needed between the cases: a request made while the overlay of "six" still shows would
        // close it, and "seven" would never get to its hint.
        coordinator.reset();
        c().viewRequests().requestCompare(item.requested);
        EXPECT_EQ(c().viewRequests().compareRefs().size(), item.opened);
        EXPECT_EQ(c().viewRequests().compareLimitHint().has_value(), item.hint);
        if (item.hint)
            EXPECT_EQ(*c().viewRequests().compareLimitHint(), "最多同时对比 6 项");
    }
}

TEST_F(NavigationTest, CompareHintClearsThreeSecondsAfterTheLastOneOrAtAValidCompare)
{
    QStringList cards;
    for (int i = 0; i < 7; ++i)
        cards.append(card());
    ViewRequests &requests = c().viewRequests();
    requests.requestCompare(cards);
    clock->advance(std::chrono::milliseconds(2000));
    // The second hint starts the three seconds again. If the first timer still ran, it would clear
    // the hint at 3 s, before the check at 4 s.
    requests.requestCompare(cards);
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_TRUE(requests.compareLimitHint()); // 4 s after the first, 2 s after the second
    // Now 5 s after the first request and exactly 3 s after the second: the limit itself already
    // counts as over.
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(requests.compareLimitHint());

    requests.requestCompare(cards);
    clock->advance(std::chrono::milliseconds(1000));
    // Only 1 s after the hint, so it is the valid comparison that clears it here and not the
    // timer.
    requests.requestCompare(cards.mid(0, 2));
    EXPECT_FALSE(requests.compareLimitHint());
    EXPECT_EQ(requests.compareRefs().size(), 2);
    // A comparison request while the overlay shows closes it, whatever it asks for.
    requests.requestCompare(cards.mid(2, 3));
    EXPECT_TRUE(requests.compareRefs().isEmpty());
}

// Hosting ------------------------------------------------------------------------------------------------------------

TEST_F(NavigationTest, PanelsMoveBetweenHostsAndOnlyTheCurrentHostUnhosts)
{
    attached();
    ViewRequests &requests = c().viewRequests();
    // Plain objects are enough as hosts, since the test compares nothing but their addresses.
    QObject first;
    QObject second;
    requests.hostCalendarPanel(&first);
    requests.hostStackBrowsePanel(&first);
    EXPECT_EQ(view.calendarHost, &first);
    EXPECT_EQ(view.stackHost, &first);
    EXPECT_TRUE(requests.calendarPanelHostingEnabled());

    // A new host takes the drawer over without the old one letting go first. The old host may
    // therefore ask to unhost late, and that must not take the drawer from its new place.
    requests.hostCalendarPanel(&second);
    requests.unhostCalendarPanel(&first); // no longer the host: the drawer stays
    EXPECT_EQ(view.calendarHost, &second);
    requests.unhostCalendarPanel(&second);
    EXPECT_EQ(view.calendarHost, nullptr);

    // The same rule for the stack browse, which was never moved: `second` is not its host, so the
    // call changes nothing.
    requests.unhostStackBrowsePanel(&second);
    EXPECT_EQ(view.stackHost, &first);
    requests.unhostStackBrowsePanel(&first);
    EXPECT_EQ(view.stackHost, nullptr);

    // Hosts are held weakly.
    {
        // Destroyed at the end of the block without being unhosted; afterwards the host must read
        // as null and not as a dangling pointer.
        QObject gone;
        requests.hostCalendarPanel(&gone);
    }
    EXPECT_EQ(requests.calendarPanelHost(), nullptr);
}

TEST_F(NavigationTest, CollapsedHiddenCardsLeaveOutThoseTheStackBrowseShows)
{
    const QString group = namedGroup("甲");
    const QString inBrowse = card(group);
    const QString hidden = card(group);
    const QString loose = card();
    collapse(group);
    view.stackMembers = {inBrowse};
    attached();
    // Of the three cards, `inBrowse` is left out because the stack browse shows it, and `loose`
    // because it is in no collapsed group.
    EXPECT_EQ(c().viewRequests().collapsedHiddenCardIdsOutsideStackBrowse(), QSet<QString>{hidden});
    Q_UNUSED(loose);
}

// Reveal and locate ----------------------------------------------------------------------------------------------------

TEST_F(NavigationTest, ACardInTwoCollapsedGroupsIsExpandedSelectedAndScrolledTo)
{
    const QString outer = namedGroup("外", {}, QRectF(0, 0, 600, 600));
    const QString inner = namedGroup("内", outer, QRectF(20, 40, 400, 400));
    // The card lies far outside the frames of both groups, so the centred point checked at the end
    // can come from the card alone and not from a group's middle.
    const QString target = card(inner, 2000, 3000);
    collapse(outer);
    collapse(inner);
    attached();

    // Opening the inner group alone would not do: the card stays hidden as long as one of the
    // groups around it is collapsed.
    nav().revealCardOnCanvas(target);
    EXPECT_FALSE(groupRow(outer)->collapsed);
    EXPECT_FALSE(groupRow(inner)->collapsed);
    // What is published shows both open, and the card with them.
    for (const GroupRecord &group : c().publisher().snapshot().groups) {
        if (group.id == outer || group.id == inner)
            EXPECT_FALSE(group.collapsed) << group.id.toStdString();
    }
    // Works visibility out from the published snapshot, so it also catches a snapshot in which the
    // groups are open but were published without the card.
    EXPECT_FALSE(GroupHierarchy::renderVisibility(c().publisher().snapshot().groups, c().publisher().snapshot().cards)
                     .hiddenCardIds.contains(target));
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{target});
    EXPECT_FALSE(c().selection().selectedGroupId());
    ASSERT_FALSE(view.centered.isEmpty());
    EXPECT_EQ(view.centered.last().point, QPointF(2000, 3000));
}

TEST_F(NavigationTest, AnArchivedSpaceSelectsAndCentresTheHidingGroupInstead)
{
    const QString outer = namedGroup("外", {}, QRectF(100, 100, 600, 600));
    const QString target = card(outer, 150, 150);
    collapse(outer);
    attached();
    // Archived after the group was collapsed and the view attached. From here the space takes no
    // edits, so the group cannot be expanded and the reveal has to fall back on what is visible.
    QCoro::waitFor(c().watching().archiveCurrentSession());
    ASSERT_TRUE(c().editGate().isArchived());

    nav().revealCardOnCanvas(target);
    EXPECT_TRUE(groupRow(outer)->collapsed);
    EXPECT_EQ(c().selection().selectedGroupId(), outer);
    ASSERT_FALSE(view.transitions.isEmpty());
    // The group's middle lies in the middle of the 800 × 600 view.
    const QPointF middle = middleOf(*groupRow(outer));
    // With the frame as created, the middle is at 400, 400. At zoom 1 that gives an offset of 400
    // - 400 = 0 and 300 - 400 = -100.
    EXPECT_EQ(view.transitions.last().first, (CanvasViewport{400 - middle.x(), 300 - middle.y(), 1}));
}

TEST_F(NavigationTest, RevealGroupStoresTheViewportAtOnceAndLocateGroupDoesNot)
{
    const QString group = namedGroup("甲", {}, QRectF(1000, 1000, 200, 100));
    const QString member = card(group, 1010, 1010);
    attached();
    // A zoom other than 1 shows that centring keeps the zoom and scales the middle by it.
    view.appliedViewport = CanvasViewport{0, 0, 2};
    // Emptied so that a value found later was stored by the calls below.
    execute("UPDATE sessions SET canvas_viewport = NULL WHERE id = ?", {sessionId});

    const QPointF middle = middleOf(*groupRow(group));
    // The offset is half the view less the middle times the zoom. For the middle 1100, 1050 at
    // zoom 2 this is 400 - 2200 = -1800 and 300 - 2100 = -1800.
    const CanvasViewport centred{400 - middle.x() * 2, 300 - middle.y() * 2, 2};
    nav().locateGroup(group);
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{member});
    EXPECT_EQ(view.transitions.last().first, centred);
    // The helper waits for the writer before it reads, so an empty column means that no write was
    // asked for, not that one is late.
    EXPECT_FALSE(storedViewport());

    // The test clock is not moved between this call and the check, so the viewport must be stored
    // without waiting for a delay.
    nav().revealGroup(group);
    ASSERT_TRUE(storedViewport());
    EXPECT_EQ(CanvasViewport::fromStoredJson(*storedViewport()), centred);
}

TEST_F(NavigationTest, LocatingAGroupWhoseMembersAreAllHiddenSelectsTheGroup)
{
    const QString outer = namedGroup("外");
    const QString inner = namedGroup("内", outer);
    card(inner);
    collapse(outer);
    const QString empty = namedGroup("空", {}, QRectF(0, 0, 100, 100));
    attached();
    // Starts from an empty selection, so what is selected later comes from `locateGroup`.
    c().selection().selectCards({});

    // The group's card is hidden by the collapsed parent when the call is made. The parent is
    // opened, yet the group itself is selected and not its card.
    nav().locateGroup(inner);
    EXPECT_FALSE(groupRow(outer)->collapsed);
    EXPECT_EQ(c().selection().selectedGroupId(), inner);

    // A group without members has nothing to select. The call still clears the selection left by
    // the step before, so `inner` does not stay selected.
    nav().locateGroup(empty);
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    EXPECT_FALSE(c().selection().selectedGroupId());
}

TEST_F(NavigationTest, RevealByPathSelectsEveryCardOfTheFile)
{
    const QString ref = addRef("/f/a.txt");
    const QString first = addCard(ref, {}, 10, 10);
    const QString second = addCard(ref, {}, 500, 10);
    addCard(addRef("/f/b.txt"));
    attached();
    // A path without a file in the space adds nothing and does not spoil the result for the
    // others.
    EXPECT_EQ(nav().cardIdsForFilePaths({"/f/a.txt", "/f/none"}), (QSet<QString>{first, second}));
    // Both cards of the file are selected, but the canvas is centred once, on the first of them at
    // 10, 10.
    nav().revealCardOnCanvasForPath("/f/a.txt");
    EXPECT_EQ(c().selection().selectedCardIds(), (QSet<QString>{first, second}));
    ASSERT_EQ(view.centered.size(), 1);
    EXPECT_EQ(view.centered.first().point, QPointF(10, 10));
    // An unknown path leaves the selection as it was and does not clear it.
    nav().revealCardOnCanvasForPath("/f/none");
    EXPECT_EQ(c().selection().selectedCardIds(), (QSet<QString>{first, second}));
}

TEST_F(NavigationTest, CancellingAPendingFileRevealDropsItAndTheLayoutWait)
{
    const QString ref = addRef("/f/a.txt");
    addCard(ref);
    // Empty bounds stand for a view that has not been laid out. The reveal cannot centre anything
    // yet, so it leaves a callback with the view and waits.
    view.viewBounds = QRectF();
    attached();
    c().viewRequests().revealFileOnCanvas(ref);
    ASSERT_TRUE(view.onUsableLayout);
    // Two things have to go: the remembered reveal and the callback in the view. If the callback
    // stayed, the next layout would still select the card.
    c().viewRequests().cancelPendingFileReveal();
    EXPECT_FALSE(c().viewRequests().pendingFileReveal());
    EXPECT_FALSE(view.onUsableLayout);
    // Plays the layout that arrives after the cancel; nothing may be selected by it.
    view.layOut();
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
}

TEST_F(NavigationTest, ACardOnADayOutOfViewTurnsTheCalendarBlock)
{
    const QString block = calendarBlock("2025-03-17");
    const QString target = card(block, 10, 10);
    // The slot lies outside the week that begins on 2025-03-17, so the block has to be turned
    // before the card can be seen.
    execute("UPDATE cards SET slot = '2025-04-02' WHERE id = ?", {target});
    attached();

    nav().revealCardOnCanvas(target);
    const CalendarBlockConfiguration turned = *groupRow(block)->blockConfig->calendar;
    EXPECT_EQ(turned.focusedSlot, "2025-04-02");
    // The week now starts on the card's own day. 2025-04-02 is a Wednesday, so the start is not
    // moved back to a Monday.
    EXPECT_EQ(turned.weekStart.rawValue(), "2025-04-02");
    // The drawer is pointed at this block in two places, the coordinator's own state and the
    // attached view, and the two must agree.
    EXPECT_EQ(c().viewRequests().preferredCalendarPanelGroupId(), block);
    EXPECT_EQ(view.preferredCalendarPanelGroupId, block);
    EXPECT_EQ(c().viewRequests().calendarPanelTab(), CalendarPanelTab::Files);
    // The drawer now lists the card: it is selected and the canvas stays where it is.
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{target});
    EXPECT_TRUE(view.transitions.isEmpty());
    EXPECT_TRUE(view.centered.isEmpty());
}

TEST_F(NavigationTest, ACardOnTheFocusedDayIsOnlySelected)
{
    const QString block = calendarBlock("2025-03-17", "2025-03-18");
    const QString target = card(block, 10, 10);
    execute("UPDATE cards SET slot = '2025-03-18' WHERE id = ?", {target});
    attached();
    // Attaching the view may leave calls of its own; clearing them makes sure that the drawer
    // refresh found below comes from the reveal.
    view.calls.clear();

    nav().revealCardOnCanvas(target);
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{target});
    EXPECT_TRUE(view.calls.contains("refreshCalendarDrawer"));
    EXPECT_TRUE(view.transitions.isEmpty());
    EXPECT_TRUE(view.centered.isEmpty());
}

TEST_F(NavigationTest, SelectingAGroupInACollapsedParent)
{
    struct Case
    {
        const char *name;
        bool archived;
        bool parentExpanded;
        bool parentSelected;
    };
    // The archived case stands last, because both cases work on the same space.
    const QList<Case> cases = {
        {"expanded as one step", false, true, false},
        {"archived: the parent instead", true, false, true},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        coordinator.reset();
        // Made anew in each pass, since the first case expands its parent and would leave nothing
        // to open for the next.
        const QString parent = namedGroup("外", {}, QRectF(0, 0, 600, 600));
        const QString child = namedGroup("内", parent, QRectF(100, 100, 200, 200));
        card(child);
        collapse(parent);
        attached();
        if (item.archived)
            QCoro::waitFor(c().watching().archiveCurrentSession());
        execute("UPDATE sessions SET canvas_viewport = NULL WHERE id = ?", {sessionId});
        // Taken after the setup, so that the comparison below counts what the selection itself
        // added to the undo stack: one step for expanding the parent, none when archived.
        const qsizetype steps = c().history().canvasUndoStack().size();

        nav().selectGroupOnCanvas(child);
        EXPECT_EQ(!groupRow(parent)->collapsed, item.parentExpanded);
        // In the archived space the child stays hidden inside its parent, so the parent is
        // selected in its place.
        EXPECT_EQ(c().selection().selectedGroupId(), item.parentSelected ? parent : child);
        EXPECT_EQ(c().history().canvasUndoStack().size(), steps + (item.parentExpanded ? 1 : 0));
        // An archived space stores no viewport.
        EXPECT_EQ(storedViewport().has_value(), !item.archived);
    }
}

// Search ---------------------------------------------------------------------------------------------------------------

class NavigationSearchTest : public NavigationTest
{
protected:
    // The cards of `refA` stand on both sides of the one of `refB`, so snapshot order (a1, b1, a2)
    // differs from the order of hits for "ab" (b1, a1, a2). The producer is set on the current
    // coordinator; a test that resets it loses the fake. No view is attached here.
    void SetUp() override
    {
        NavigationTest::SetUp();
        refA = addRef("/f/a.txt");
        refB = addRef("/f/b.txt");
        refC = addRef("/f/c.txt");
        a1 = addCard(refA, {}, 0, 0);
        b1 = addCard(refB, {}, 300, 0);
        a2 = addCard(refA, {}, 600, 0);
        c1 = addCard(refC, {}, 900, 0);
        producer->hits = {{"a", {refA}}, {"ab", {refB, refA}}, {"none", {}}};
        c().navigation().setSearchProducer(producer);
    }
    /// Lets the awaited pipeline answers come back.
    void settle() { processEvents(); }

    // Shared with navigation, so the test can go on changing the answers and reading the requests
    // after handing it over.
    std::shared_ptr<FakeSearchProducer> producer = std::make_shared<FakeSearchProducer>();
    QString refA, refB, refC, a1, b1, a2, c1;
};

TEST_F(NavigationSearchTest, TypingIsDebouncedAndOnlyTheLastTextRuns)
{
    attached();
    nav().updateSearch("a");
    clock->advance(std::chrono::milliseconds(150));
    // The second text starts the 200 ms again. At 199 ms after it, 349 ms have passed since "a",
    // and still nothing may have run.
    nav().updateSearch("ab");
    clock->advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(producer->requests.isEmpty());
    clock->advance(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(producer->requests.size(), 1);
    EXPECT_EQ(producer->requests.first().query, "ab");
    // The search tool over the typed words, as the canvas search runs it.
    const RouterDecision::Invoke *call = producer->requests.first().decision.invokeValue();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->toolId, "search");
    EXPECT_EQ(call->params.json, JSONValue::fromObject({{QStringLiteral("query"), JSONValue::fromString("ab")}}));
    EXPECT_TRUE(std::holds_alternative<FilePredicate>(call->scope.value));
    // A file's cards sit next to each other, in snapshot order, files in rank order.
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{b1, a1, a2}));
    EXPECT_EQ(nav().searchMatchedCardIds(), (QSet<QString>{b1, a1, a2}));
    EXPECT_EQ(nav().searchMatchCount(), 3);
    EXPECT_TRUE(nav().searchActive());
    // New hits come without a focus: -1 means that no hit has been stepped to yet.
    EXPECT_EQ(nav().searchNavIndex(), -1);
    EXPECT_EQ(view.searchMatched, (QSet<QString>{b1, a1, a2}));
    EXPECT_TRUE(view.searchActive);
}

TEST_F(NavigationSearchTest, BlankQueriesClearAndNoHitsStillShowTheSearch)
{
    // Seeding skips the debounce: the clock is not moved, and the answer is there once events are
    // processed.
    nav().seedSearchQuery("none");
    settle();
    EXPECT_TRUE(nav().searchActive());
    EXPECT_EQ(nav().searchMatchCount(), 0);
    // The message counts cards, not files, and is returned for an empty result too.
    EXPECT_EQ(nav().revealSearchHits({}), "命中 0 张");
    EXPECT_EQ(nav().revealSearchHits({refC}), "命中 1 张，已在画布高亮");

    nav().seedSearchQuery("   \n ");
    settle();
    EXPECT_FALSE(nav().searchActive());
    EXPECT_EQ(nav().searchQuery(), "");
    EXPECT_TRUE(nav().searchOrderedCardIds().isEmpty());
    // The blank text never reached the producer; the one request is still that for "none".
    EXPECT_EQ(producer->requests.size(), 1);
}

TEST_F(NavigationSearchTest, SteppingWrapsBothWays)
{
    attached();
    struct Case
    {
        const char *name;
        qint64 from;
        qint64 step;
        qint64 to;
    };
    // There are three hits, so the target is taken modulo 3: from 1 a step of 7 gives 8, which is
    // 2. Stepping back without a focus is a case of its own: plain arithmetic would turn -1 - 1
    // into 1, but the last hit, 2, is wanted.
    const QList<Case> cases = {
        {"first step forward", -1, 1, 0}, {"first step back", -1, -1, 2}, {"forward", 0, 1, 1},
        {"last wraps to first", 2, 1, 0}, {"first wraps to last", 0, -1, 2}, {"big step", 1, 7, 2},
        // 2^63 - 1 and -2^63 are each one more than a multiple of three.
        {"the largest step", 2, std::numeric_limits<qint64>::max(), 0},
        {"the smallest step", 0, std::numeric_limits<qint64>::min(), 1},
    };
    nav().revealSearchHits({refB, refA});
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        nav().revealSearchHits({});
        nav().revealSearchHits({refB, refA}); // no focus survives an empty result
        ASSERT_EQ(nav().searchNavIndex(), -1);
        if (item.from >= 0) {
            // Brings the focus to `from`: one step from no focus lands on 0, and a step of `from`
            // goes on from there. For 0 the second call is a step of nothing.
            nav().focusMatch(1);
            nav().focusMatch(item.from);
        }
        ASSERT_EQ(nav().searchNavIndex(), item.from);
        nav().focusMatch(item.step);
        EXPECT_EQ(nav().searchNavIndex(), item.to);
    }
    // The focused hit is brought to the middle of the view; the selection stays.
    c().selection().selectCards({c1});
    nav().revealSearchHits({refB, refA});
    nav().focusMatch(1);
    const QString focused = nav().searchOrderedCardIds().at(nav().searchNavIndex());
    // Half of the 800 wide view less the card's x, at zoom 1.
    EXPECT_EQ(view.transitions.last().first.x, 400 - cardRow(focused)->x);
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{c1});
}

TEST_F(NavigationSearchTest, RefiningKeepsTheFocusOnTheSameCardWhileItIsAHit)
{
    // A file named twice keeps its first place; a file without cards adds nothing.
    nav().revealSearchHits({refB, refA});
    const QStringList once = nav().searchOrderedCardIds();
    // An unknown file and a repeated one are mixed in; the order of cards must come out as before.
    nav().revealSearchHits({refB, QStringLiteral("NO-SUCH"), refA, refB});
    EXPECT_EQ(nav().searchOrderedCardIds(), once);

    nav().revealSearchHits({refB, refA});
    nav().focusMatch(1);
    nav().focusMatch(1); // a1
    EXPECT_EQ(nav().searchOrderedCardIds().at(nav().searchNavIndex()), a1);
    // The focus follows the card and not the number: a1 was hit 1 behind b1 and is hit 0 once
    // `refB` is gone.
    nav().revealSearchHits({refA});
    EXPECT_EQ(nav().searchNavIndex(), 0);
    // a1 is no longer a hit, so the focus is dropped and does not move to whatever card has its
    // old index.
    nav().revealSearchHits({refC});
    EXPECT_EQ(nav().searchNavIndex(), -1);
}

TEST_F(NavigationSearchTest, AnOlderAnswerIsNeverShownAndAFailureKeepsTheHits)
{
    producer->holding = true;
    nav().seedSearchQuery("a");
    nav().seedSearchQuery("ab");
    // Both requests have reached the producer although neither was answered: a newer query does
    // not wait for the older one.
    ASSERT_EQ(producer->held.size(), 2);
    // The newer request is answered first. The older answer arrives after it and must be thrown
    // away, so c1 stays.
    producer->held.at(1)->addResult(SearchProduced{QStringList{refC}, {}});
    producer->held.at(1)->finish();
    settle();
    producer->held.at(0)->addResult(SearchProduced{QStringList{refA}, {}});
    producer->held.at(0)->finish();
    settle();
    EXPECT_EQ(nav().searchOrderedCardIds(), QStringList{c1});

    // The field changed while the answer was on its way.
    nav().seedSearchQuery("a");
    ASSERT_EQ(producer->held.size(), 3);
    // Clearing also has to make the request on its way out of date; otherwise its answer would
    // switch the search on again.
    nav().clearSearch();
    producer->held.at(2)->addResult(SearchProduced{QStringList{refA}, {}});
    producer->held.at(2)->finish();
    settle();
    EXPECT_FALSE(nav().searchActive());

    producer->holding = false;
    nav().seedSearchQuery("a");
    settle();
    // The exception from the producer must not escape from navigation. The hits of "a" stay up,
    // although the field now says "ab".
    producer->failing = true;
    nav().seedSearchQuery("ab");
    settle();
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{a1, a2}));
}

TEST_F(NavigationSearchTest, ARebuildReplaysTheSearchButAMoveDoesNot)
{
    nav().seedSearchQuery("a");
    settle();
    ASSERT_EQ(producer->requests.size(), 1);
    // Adds the row behind the published hits, so a search that is run again can be told from one
    // that is not by whether a3 turns up.
    const QString a3 = addCard(refA, {}, 1200, 0);
    c().publisher().rebuild(RebuildReason::PositionOnly);
    settle();
    EXPECT_EQ(producer->requests.size(), 1);
    c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    ASSERT_EQ(producer->requests.size(), 2);
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{a1, a2, a3}));

    // Hits of a stored decision with an empty field run that decision again, with its selection.
    const RouterDecision nlDecision = RouterDecision::invoke(QStringLiteral("group-into"), ScopeSpec::currentSelection());
    nav().clearSearch();
    // These hits come from a decision and not from typed words, with c1 as the selection it was
    // made for. Both have to be kept to run it again.
    nav().applySearchProduced(SearchProduced{QStringList{refB}, nlDecision}, QSet<QString>{c1});
    ASSERT_TRUE(nav().activeSearchDecision());
    // The answer is changed from `refB` to `refC`, so c1 among the hits proves a new run and not
    // hits left over.
    producer->hits.insert(QString(), {refC});
    c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    ASSERT_EQ(producer->requests.size(), 3);
    EXPECT_EQ(producer->requests.last().decision, nlDecision);
    EXPECT_EQ(producer->requests.last().selectionOverride, QSet<QString>{c1});
    EXPECT_EQ(nav().searchOrderedCardIds(), QStringList{c1});
    // The selection is still kept after the replay, so a further rebuild could run the decision in
    // the same way.
    EXPECT_EQ(nav().activeSearchDecision()->selectionOverride, QSet<QString>{c1});

    // Another outcome than hits goes to the pipeline's own apply.
    nav().applySearchProduced(SearchProduced{}, std::nullopt);
    EXPECT_EQ(producer->otherApplied, 1);
}

TEST_F(NavigationSearchTest, SteppingToAHitInACollapsedGroupExpandsIt)
{
    const QString group = namedGroup("甲", {}, QRectF(2000, 2000, 400, 400));
    const QString ref = addRef("/f/hidden.txt");
    const QString hidden = addCard(ref, group, 2050, 2050);
    collapse(group);
    coordinator.reset(); // opened on the rows above
    attached();
    // The reset above also dropped the fake producer, so the hits are handed over directly and no
    // query is run.
    nav().revealSearchHits({ref});
    nav().focusNextMatch();
    EXPECT_FALSE(groupRow(group)->collapsed);
    // The card's position is taken to the middle of the 800 × 600 view: 400 - 2050 = -1650 and 300
    // - 2050 = -1750.
    EXPECT_EQ(view.transitions.last().first, (CanvasViewport{400 - 2050, 300 - 2050, 1}));

    // One in the open stack browse is focused there; the canvas does not move.
    view.stackMembers = {hidden};
    const qsizetype moves = view.transitions.size();
    // With a single hit, stepping back wraps round to the same card, which now is in the stack
    // browse.
    nav().focusPrevMatch();
    EXPECT_EQ(view.scrolledStackTo, hidden);
    EXPECT_EQ(view.transitions.size(), moves);
}

// The space's own pipeline: the words typed into the field find the space's files by name (and by what is known
// of them), and their cards light up.
TEST_F(NavigationTest, TypingAFilesNameHighlightsItsCards)
{
    const QString alpha = addRef("/f/trip/Alpha beach.jpg");
    const QString beta = addRef("/f/work/beta.txt");
    const QString card1 = addCard(alpha, {}, 0, 0);
    const QString card2 = addCard(beta, {}, 300, 0);
    const QString card3 = addCard(alpha, {}, 600, 0);
    coordinator.reset(); // opened on the rows above
    attached();
    // The order matters: passing the debounce starts the search, draining the pools lets its work
    // on other threads finish, and processing events brings the answer back to this thread.
    const auto answered = [&](const QString &query) {
        nav().updateSearch(query);
        clock->advance(Navigation::searchDebounce);
        NamedPools::drain();
        processEvents();
    };

    answered("alpha");
    EXPECT_TRUE(nav().searchActive());
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{card1, card3}));
    EXPECT_EQ(view.searchMatched, (QSet<QString>{card1, card3}));
    // Case does not matter, and the words may match in different parts of the path: "TRIP" is
    // found in the folder and "beach" in the file name.
    answered("TRIP beach");
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{card1, card3}));
    // The extension counts as part of the name.
    answered("txt");
    EXPECT_EQ(nav().searchOrderedCardIds(), (QStringList{card2}));
    // A search without hits replaces the earlier ones and stays active, unlike a cleared field.
    answered("gamma");
    EXPECT_TRUE(nav().searchActive());
    EXPECT_EQ(nav().searchMatchCount(), 0);
}

} // namespace
} // namespace zelvo::test
