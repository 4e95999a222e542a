// Placing ingested files, immediate and background merges, and the placement gate.

#include "attachment_fake_view.h"
#include "watch_and_ingest_testing.h"
#include "watching_fixture.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/core/canvas_edit_placement.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/settled_canvas_read.h"
#include "kit/database/database.h"
#include "tests/support/held_pool.h"
#include "kit/coordinator/editing/editing_core.h"

#include <algorithm>
#include <qcoro/qcorotask.h>

namespace zelvo::test {
namespace {

// Adds one helper to the watching fixture. Tests call it after opening a coordinator and then
// start a merge on what it left pending.
class IngestTest : public WatchingFixture
{
protected:
    /// `count` files in the source folder, pending on the coordinator.
    QStringList pendingFiles(const std::shared_ptr<SessionCoordinator> &coordinator, int count,
                             const QString &folder = "source")
    {
        QStringList paths;
        // The number is padded to four digits, as in f0007.txt, so sorting the paths as text gives
        // the order in which they were made.
        for (int i = 0; i < count; ++i)
            paths.append(dir.writeFile(QStringLiteral("%1/f%2.txt").arg(folder).arg(i, 4, 10, QChar('0')), "x"));
        // The change is handed over directly, as a watcher would report it, so the test doesn't
        // depend on when the file system notifies.
        coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{paths}});
        // Counts the whole pending set, so the helper expects nothing to be pending when it is
        // called; files left from an earlier merge would fail here.
        EXPECT_EQ(coordinator->watching().pendingNewFilePaths().size(), count);
        return paths;
    }
};

TEST(IngestCardHeight, FollowsTheAspectRatio)
{
    struct Case
    {
        std::optional<double> aspect;
        double height;
    };
    // Cards are 162 wide, so aspect 1.0 gives 162 + 30 = 192. The same sum would give 111 for 2.0
    // and 678 for 0.25, where 120 and 350 are expected instead. An aspect of zero counts as none
    // and gets the 146 of a card without a picture.
    for (const Case &c : {Case{2.0, 120}, Case{0.25, 350}, Case{std::nullopt, 146}, Case{0.0, 146}, Case{1.0, 192}})
        EXPECT_EQ(WatchAndIngest::ingestCardHeightEstimate(c.aspect), c.height) << c.aspect.value_or(-1);
}

TEST_F(IngestTest, PlacesTenLooseFilesInFiveColumnsAndSkipsFilesWithACard)
{
    auto coordinator = open();
    std::vector<FileRefRecord> refs;
    for (int i = 0; i < 10; ++i)
        refs.push_back(FileRefStore(queue, sessionId).ref(addRef(QStringLiteral("/x/%1.txt").arg(i), "ok", "doc",
                                                                  std::nullopt)));
    // With this card the fourth of the ten references is taken, which leaves nine to place.
    addCard(refs[3].id); // already on the canvas
    const QStringList ids = coordinator->watching().placeIngestedRefs(refs, QPointF(100, 50), true);
    ASSERT_EQ(ids.size(), 9);
    QList<QPointF> positions;
    // The canvas also holds the card that was there before, so the cards are filtered by the
    // returned ids before their positions are compared.
    for (const CardRecord &card : SessionStore(queue).cards(sessionId)) {
        if (ids.contains(card.id))
            positions.append(QPointF(card.x, card.y));
    }
    // Sorted by row and then by column, so the checks below don't depend on the order in which the
    // store returns the cards.
    std::sort(positions.begin(), positions.end(), [](QPointF a, QPointF b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    // Columns are 182 apart, a card of 162 and a gap of 20, so the first row stands at x = 100,
    // 282, 464, 646 and 828.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(positions[i], QPointF(100 + 182 * i, 50));
    // The sixth card starts the second row. The files have no aspect, so the row is 146 high, and
    // with the gap of 20 the next one begins at 50 + 166 = 216.
    EXPECT_EQ(positions[5], QPointF(100, 50 + 166));

    // Placing them again creates nothing.
    EXPECT_TRUE(coordinator->watching().placeIngestedRefs(refs, QPointF(), true).isEmpty());
}

TEST_F(IngestTest, TheContentAMergeKeepsClearOfIsMeasuredAsTheEditingCoreMeasuresCards)
{
    // Loose cards of several shapes and states beside groups whose members are not measured one by one.
    struct Loose
    {
        const char *path;
        const char *status;
        const char *type;
        std::optional<double> aspect;
        QPointF at;
    };
    const Loose loose[] = {
        {"/m/wide.png", "ok", "image", 2.0, {0, 0}},
        {"/m/tall.png", "ok", "image", 0.4, {300, 0}},
        {"/m/note.txt", "ok", "doc", std::nullopt, {600, 0}},
        {"/m/gone.png", "missing", "image", 1.5, {900, 0}},
    };
    // The canvas is filled before the space opens, so the first snapshot already holds these cards
    // and no reload is needed.
    for (const Loose &card : loose)
        addCard(addRef(card.path, card.status, card.type, card.aspect), std::nullopt, card.at.x(), card.at.y());
    const QString plain = addGroup("plain", std::nullopt, QRectF(0, 600, 400, 300));
    addCard(addRef("/m/in-group.png", "ok", "image", 1.0), plain, 12, 650);
    // A group inside a group, with a card of its own: the nested frame counts as content too,
    // while the card in it does not.
    const QString nested = addGroup("plain", plain, QRectF(20, 700, 200, 150));
    addCard(addRef("/m/nested.png", "ok", "image", 1.0), nested, 30, 750);
    auto coordinator = open();

    const CanvasSnapshot &snapshot = coordinator->publisher().snapshot();
    ASSERT_EQ(snapshot.cards.size(), 6);
    const QList<QRectF> expected = canvas_edit_placement::remainingContent(
        snapshot.groups, snapshot.cards, {},
        [&](const CardRecord &card) { return coordinator->editingCore().cardRenderSize(card); });
    // The lists are compared element by element, so the order of the frames has to agree as well
    // as their sizes.
    EXPECT_EQ(coordinator->watching().canvasContentFrames(), expected);
    // Two group frames, the nested one included, and the four loose cards. The two cards inside
    // groups add no frame, so six cards and two groups give six frames and not eight.
    EXPECT_EQ(expected.size(), 2 + 4);
}

// The canvas a merge keeps clear of is measured on a worker while files wait to be merged; a snapshot published
// since is measured anew, so a merge never places its cards over what the canvas came to show meanwhile.
TEST_F(IngestTest, ContentMeasuredAheadServesOnlyTheSnapshotItWasMeasuredFrom)
{
    // Far to the right of where a merge starts, so this card alone would not push the new ones
    // away.
    addCard(addRef("/m/far.png", "ok", "image", 1.0), std::nullopt, 2000, 0);
    auto coordinator = open();
    pendingFiles(coordinator, 2);
    // The measuring runs on a worker, so the test waits until a result is there; otherwise the
    // check that it is dropped later would hold for the wrong reason.
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().hasContentFramesAhead(); }));
    const QList<QRectF> ahead = coordinator->watching().canvasContentFrames();
    ASSERT_EQ(ahead.size(), 1);
    EXPECT_EQ(ahead.first().topLeft(), QPointF(2000, 0));

    // A card comes where the merge would put its block (under the view point), and the canvas shows it.
    const QString blockingId = addCard(addRef("/m/blocking.png", "ok", "image", 1.0), std::nullopt, 76, 80);
    coordinator->publisher().reloadInPlace();
    // Checked straight after the reload with no events in between: the frames measured ahead must
    // stop counting as soon as the new snapshot is published.
    EXPECT_FALSE(coordinator->watching().hasContentFramesAhead());
    const QList<QRectF> now = coordinator->watching().canvasContentFrames();
    ASSERT_EQ(now.size(), 2);
    // Of two frames the other one has index 1 minus that of the known one. If the known frame is
    // missing, the empty rectangle starts at (0, 0) and the next check fails.
    const QRectF blocking = now.contains(ahead.first()) ? now.at(1 - now.indexOf(ahead.first())) : QRectF();
    ASSERT_EQ(blocking.topLeft(), QPointF(76, 80));

    const int before = cardCount();
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    ASSERT_EQ(cardCount(), before + 2);
    for (const CardRecord &card : SessionStore(queue).cards(sessionId)) {
        if (card.id == blockingId)
            continue;
        // The merged text files have no aspect and are therefore 162 × 146. The card that was
        // placed by hand is skipped, since it would intersect itself.
        EXPECT_FALSE(QRectF(QPointF(card.x, card.y), QSizeF(162, 146)).intersects(blocking)) << card.x << "," << card.y;
    }
}

// Merging everything that waits lays the cards out in the order of their paths, row by row, whatever order the
// pending set holds them in.
TEST_F(IngestTest, MergingEveryPendingFileLaysTheCardsOutInPathOrder)
{
    auto coordinator = open();
    // Forty files fill eight rows of five, enough for an order taken from the unordered pending
    // set to show up as a mismatch.
    QStringList paths = pendingFiles(coordinator, 40);
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    std::vector<CardRecord> cards = SessionStore(queue).cards(sessionId);
    ASSERT_EQ(cards.size(), 40u);
    // Reads the canvas as a person would, from the top row down and from left to right within a
    // row.
    std::sort(cards.begin(), cards.end(), [](const CardRecord &a, const CardRecord &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    QStringList laidOut;
    // A card holds just the id of its reference, so the path has to be looked up to compare it
    // with the files.
    for (const CardRecord &card : cards)
        laidOut.append(FileRefStore(queue, sessionId).ref(card.fileRefId).currentPath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(laidOut, paths);
}

TEST_F(IngestTest, ABlockThatWouldCoverTheCanvasContentGoesBelowIt)
{
    auto coordinator = open();
    std::vector<FileRefRecord> refs;
    for (int i = 0; i < 3; ++i)
        refs.push_back(FileRefStore(queue, sessionId).ref(addRef(QStringLiteral("/y/%1.txt").arg(i), "ok", "doc",
                                                                  std::nullopt)));
    // Three cards in one row: 3 × 182 − 20 wide, 146 high, with a group's margins around them.
    struct Case
    {
        const char *name;
        QList<QRectF> content;
        QPointF expected;
    };
    // The block is 3 × 182 − 20 = 526 wide and starts at (100, 50); its margin begins 12 further
    // left, at x = 88. In the third row it would cover content that reaches from x = 0 to y = 300,
    // so the cards move to (12, 383), where 383 is 300 + 40 + 43. In the last row the content ends
    // at x = 88 exactly, and touching is not covering.
    const std::vector<Case> cases = {
        {"nothing on the canvas", {}, QPointF(100, 50)},
        {"content elsewhere", {QRectF(2000, 2000, 100, 100)}, QPointF(100, 50)},
        {"a group under the block", {QRectF(0, 0, 400, 300), QRectF(500, 120, 100, 100)},
         QPointF(0 + 12, 300 + 40 + 43)},
        {"a card touching only the margin's edge", {QRectF(100 - 12 - 50, 0, 50, 50)}, QPointF(100, 50)},
    };
    for (const Case &c : cases) {
        // References that have a card are skipped, so without this the second row would place
        // nothing. The content comes from the table and not from the canvas, so deleting the cards
        // doesn't change it.
        execute("DELETE FROM cards");
        const QStringList ids = coordinator->watching().placeIngestedRefs(refs, QPointF(100, 50), true, c.content);
        ASSERT_EQ(ids.size(), 3) << c.name;
        // Starts beyond any position used here, so the first card replaces it; the smallest x and
        // the smallest y together give the block's corner.
        QPointF topLeft(1e9, 1e9);
        for (const CardRecord &card : SessionStore(queue).cards(sessionId))
            topLeft = QPointF(std::min(topLeft.x(), card.x), std::min(topLeft.y(), card.y));
        EXPECT_EQ(topLeft, c.expected) << c.name;
    }
}

TEST_F(IngestTest, NewFilesMergedIntoACrowdedCanvasCoverNothingThatWasThere)
{
    // Ten loose cards (162 × 192) from the visible origin on, and a group right of them.
    QList<QRectF> before;
    // Two rows of five squares: x runs from 76 to 804 in steps of 182, and the rows start at 80
    // and 292, a card height of 192 and a gap of 20 apart.
    for (int i = 0; i < 10; ++i) {
        const QPointF at(76 + 182 * (i % 5), 80 + 212 * (i / 5));
        addCard(addRef(QStringLiteral("/crowd/%1.png").arg(i)), std::nullopt, at.x(), at.y());
        before.append(QRectF(at, QSizeF(162, 192)));
    }
    // The last column ends at 804 + 162 = 966, so the group stands clear of the cards and leaves a
    // gap too narrow for another card.
    const QRectF group(1000, 60, 300, 400);
    addGroup("plain", std::nullopt, group);
    before.append(group);
    struct Case
    {
        const char *name;
        const char *folder;
        int files;
        qint64 asyncThreshold; // from this many files on the merge runs in the background
        bool asGroup;
    };
    // Two files stay below a threshold of 200 and three reach a threshold of 2, so both ways of
    // merging run without creating hundreds of files. Each case has its own folder, since the file
    // names start again at f0000.
    const Case cases[] = {
        {"all files, at once", "source/now", 2, 200, false},
        {"all files, in the background", "source/later", 3, 2, false},
        {"one folder as a group", "source/trip", 2, 200, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto coordinator = open();
        // Set on each new coordinator, after it opens and before the files are merged, because the
        // merge picks its way by this number.
        WatchAndIngestTesting::setActiveAsyncIngestThreshold(coordinator->watching(), c.asyncThreshold);
        // The ids are noted before the merge, so whatever is not among them afterwards was added
        // by it.
        QSet<QString> known;
        for (const CardRecord &card : SessionStore(queue).cards(sessionId))
            known.insert(card.id);
        const QStringList paths = pendingFiles(coordinator, c.files, c.folder);
        if (c.asGroup)
            coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath(c.folder));
        else
            coordinator->watching().mergeNewFiles();
        // A background merge also reports progress, so both conditions are needed for one wait to
        // fit the two kinds of merge.
        ASSERT_TRUE(waitFor(
            [&] { return !coordinator->hasPendingWatchWork() && !coordinator->watching().ingestProgress(); }));
        QList<QRectF> added;
        for (const CardRecord &card : SessionStore(queue).cards(sessionId)) {
            if (!known.contains(card.id))
                added.append(QRectF(QPointF(card.x, card.y), QSizeF(162, 146)));
        }
        ASSERT_EQ(added.size(), c.files);
        for (const QRectF &frame : std::as_const(added)) {
            for (const QRectF &other : std::as_const(before))
                EXPECT_FALSE(frame.intersects(other)) << frame.x() << "," << frame.y();
        }
        // What this case added is part of the canvas the next one finds.
        before.append(added);
        coordinator.reset();
    }
}

TEST_F(IngestTest, MergesSkipFilesGivenACardMeanwhileButNotFilesWithACardOnlyInAnotherSpace)
{
    const QString otherSpace = SessionStore(queue).createSession("Other", {}, at(0)).id;
    struct Case
    {
        const char *folder;
        int files; // below the threshold the merge is immediate, from it on in the background
    };
    auto coordinator = open();
    // With the usual threshold of 200, three files are merged at once and exactly 200 already go
    // to the background.
    for (const Case &c : {Case{"source/small", 3}, Case{"source/large", 200}}) {
        const QStringList paths = pendingFiles(coordinator, c.files, c.folder);
        // Still pending, the first file gets a card here behind the coordinator's back, the second one elsewhere.
        addFileWithCard(paths[0]);
        // The reference belongs to this space but its card to the other one, so a check for an
        // existing card that ignored the space would wrongly skip this file.
        const std::vector<FileRefRecord> second =
            FileRefStore(queue, sessionId).reuseOrCreateRefs({paths[1]}, FileRefStore::ImportScope::FilesOnly);
        addCard(second.front().id, std::nullopt, 0, 0, otherSpace);
        // Counted after the first file got its card, so the merge has to add one card fewer than
        // there are files: 2 of 3, then 199 of 200.
        const int before = cardCount();

        coordinator->watching().mergeNewFiles();
        ASSERT_TRUE(waitFor(
            [&] { return !coordinator->hasPendingWatchWork() && !coordinator->watching().ingestProgress(); }))
            << c.folder;
        EXPECT_EQ(cardCount() - before, c.files - 1) << c.folder;
        QHash<QString, int> cardsByRef;
        for (const CardRecord &card : SessionStore(queue).cards(sessionId))
            ++cardsByRef[card.fileRefId];
        EXPECT_EQ(cardsByRef.value(second.front().id), 1) << c.folder;
        // The first file must not get a second card and no other file may go without its one, and
        // this covers the cards of the earlier case as well.
        EXPECT_TRUE(std::all_of(cardsByRef.cbegin(), cardsByRef.cend(), [](int n) { return n == 1; })) << c.folder;
        // The file that was skipped leaves the pending set too; it has its card and must not be
        // offered again.
        EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty()) << c.folder;
    }
}

TEST_F(IngestTest, BelowTheThresholdTheMergeIsImmediateAndTheViewSeesTheCards)
{
    auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    // The largest number that is still merged at once, one below the threshold of 200.
    pendingFiles(coordinator, 199);
    // Attaching may already have shown the canvas; clearing leaves just the publications that
    // follow the merge.
    view.applied.clear();
    coordinator->watching().mergeNewFiles();
    // Placed with no background ingest (its writes on the canvas edits' worker); the canvas follows once the
    // snapshot is read off the GUI thread.
    EXPECT_FALSE(coordinator->watching().ingestProgress());
    // The files stop pending once their cards are written, which may come before the snapshot
    // shows them. That is why the store is checked here and the snapshot after the second wait.
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); }));
    EXPECT_FALSE(coordinator->watching().ingestProgress());
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_EQ(cardCount(), 199);
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 199);
    // The publication that brings the cards animates them; the relations found among the new files may be shown
    // after it, unanimated, with the same cards.
    const auto brought = std::find_if(view.applied.cbegin(), view.applied.cend(),
                                      [](const FakeCanvasView::Applied &a) { return a.snapshot.cards.size() == 199; });
    ASSERT_NE(brought, view.applied.cend());
    EXPECT_TRUE(brought->animate);
    // Whatever is published after the animated snapshot must still hold the 199 cards.
    EXPECT_EQ(view.applied.last().snapshot.cards.size(), 199);
}

TEST_F(IngestTest, ManyFilesAreIngestedInTheBackgroundWithProgress)
{
    auto coordinator = open();
    pendingFiles(coordinator, 200);
    coordinator->watching().mergeNewFiles();
    // Progress is there as soon as the call returns, before an event is processed, so a caller can
    // show it and refuse a second merge at once.
    ASSERT_TRUE(coordinator->watching().ingestProgress());
    EXPECT_EQ(*coordinator->watching().ingestProgress(),
              (IngestProgress{0, 200, IngestProgress::Phase::Reading, std::nullopt}));
    // Nothing else may start meanwhile.
    EXPECT_FALSE(coordinator->watching().canBeginIngest());

    bool sawPlacing = false;
    // The placing phase can begin and end between two looks of the wait below, so it is caught
    // through the gate's signal and not by polling.
    QObject::connect(&coordinator->editGate(), &EditGate::fieldChanged, [&](EditGate::Field field) {
        // The signal also comes when the flag is cleared again, so the phase is looked at just
        // while the flag is set. By then the progress must already say that it is placing.
        if (field == EditGate::Field::isIngestPlacementInFlight && coordinator->editGate().isIngestPlacementInFlight())
            sawPlacing = coordinator->watching().ingestProgress()
                && coordinator->watching().ingestProgress()->phase == IngestProgress::Phase::Placing;
    });
    ASSERT_TRUE(waitFor([&] { return !coordinator->watching().ingestProgress(); }));
    EXPECT_TRUE(sawPlacing);
    EXPECT_FALSE(coordinator->editGate().isIngestPlacementInFlight());
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_EQ(cardCount(), 200);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 200);
}

TEST_F(IngestTest, CancelWhileReadingPlacesNothingAndKeepsFilesPending)
{
    auto coordinator = open();
    const QStringList paths = pendingFiles(coordinator, 250);
    coordinator->watching().mergeNewFiles();
    // Cancelled in the same turn of the event loop, so no result of the reading has been handled
    // yet. Progress has to vanish at once, while the worker may still be winding down.
    coordinator->watching().cancelIngest();
    EXPECT_FALSE(coordinator->watching().ingestProgress());
    // Counting cards earlier would prove little, since a worker that ignored the cancel could
    // still write them afterwards.
    EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(cardCount(), 0);
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths().size(), 250);
    // Not a single reference was written either.
    EXPECT_TRUE(FileRefStore(queue, sessionId).allRefs().empty());
}

TEST_F(IngestTest, FolderMergeOfManyFilesBecomesOneUndoableGroup)
{
    auto coordinator = open();
    // With 210 files the folder passes the threshold of 200 and takes the background way, unlike
    // the small folders in the tests below.
    const QStringList paths = pendingFiles(coordinator, 210, "source/trip");
    coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath("source/trip"));
    ASSERT_TRUE(waitFor([&] { return !coordinator->watching().ingestProgress(); }));
    const auto groups = SessionStore(queue).groups(sessionId);
    ASSERT_EQ(groups.size(), 1u);
    // The group is named after the last part of the folder's path, not after the whole path.
    EXPECT_EQ(groups.front().name, "trip");
    EXPECT_EQ(cardCount(), 210);
    EXPECT_TRUE(coordinator->history().canUndoCanvasMutation());
}

TEST_F(IngestTest, SmallFolderMergeIsAGroupBelowEverythingOnTheCanvas)
{
    const QString existing = addRef("/x/old.txt");
    addCard(existing, std::nullopt, 30, 500);
    auto coordinator = open();
    const QStringList paths = pendingFiles(coordinator, 3, "source/trip");
    coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath("source/trip"));
    // The group is laid out once the snapshot showing the new cards is in.
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    const auto groups = SessionStore(queue).groups(sessionId);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), 1);
    // The group is aligned with the left edge of what is already on the canvas, here the old card
    // at x = 30.
    EXPECT_EQ(groups.front().x, 30);
    // A loose lower bound: 500 is the top of the old card and 40 the gap, and the card's own
    // height comes on top of that.
    EXPECT_GT(groups.front().y, 500 + 40);
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_TRUE(coordinator->history().canUndoCanvasMutation());
}

TEST_F(IngestTest, UndoOfASmallFolderMergeLeavesItsCardsLooseWhereTheMergePutThem)
{
    const QString existing = addRef("/x/old.txt");
    addCard(existing, std::nullopt, 30, 500);
    auto coordinator = open();
    const QStringList paths = pendingFiles(coordinator, 3, "source/trip");
    coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath("source/trip"));
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    ASSERT_EQ(SessionStore(queue).groups(sessionId).size(), 1u);
    // Checked before undoing, so that the empty canvas of groups further down is the work of the
    // undo and not of a merge that made no group.
    ASSERT_EQ(coordinator->publisher().snapshot().groups.size(), 1);

    // A small folder merge has two stages, first the cards and then the group around them, and the
    // history step covers the second. Undoing it therefore must not delete the cards.
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_TRUE(SessionStore(queue).groups(sessionId).empty());
    EXPECT_TRUE(coordinator->publisher().snapshot().groups.isEmpty());
    // The canvas between the merge and the group: the old card untouched, the new ones loose in a row at the
    // visible origin, none of them lost.
    QList<QPointF> merged;
    for (const CardRecord &card : SessionStore(queue).cards(sessionId)) {
        EXPECT_FALSE(card.groupId.has_value());
        if (card.fileRefId == existing)
            EXPECT_EQ(QPointF(card.x, card.y), QPointF(30, 500));
        else
            merged.append(QPointF(card.x, card.y));
    }
    std::sort(merged.begin(), merged.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    // The first card is at the visible origin (76, 80) and the others follow 182 apart, at 258 and
    // 440.
    EXPECT_EQ(merged, (QList<QPointF>{{76, 80}, {258, 80}, {440, 80}}));
}

TEST_F(IngestTest, ASpaceArchivedBeforeAFolderMergesGroupIsWrittenKeepsTheCardsLoose)
{
    auto coordinator = open();
    const QStringList paths = pendingFiles(coordinator, 3, "source/trip");
    // Holding the snapshot pool stretches the time between the two stages: the cards can be
    // written, but the snapshot that the group waits for cannot be read yet.
    HeldPool loads(snapshotReloadPool());
    coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath("source/trip"));
    // Archived (elsewhere) once the cards are written, while the snapshot showing them is read: the group is not
    // written into it.
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); }));
    SessionStore(queue).archive(sessionId, at(1));
    loads.release();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_TRUE(SessionStore(queue).groups(sessionId).empty());
    EXPECT_EQ(cardCount(), 3);
    // With no group written there is nothing to undo, because placing the loose cards is not a
    // history step of its own.
    EXPECT_FALSE(coordinator->history().canUndoCanvasMutation());
}

TEST_F(IngestTest, WatcherBatchesWaitForThePlacementAndRunInOrder)
{
    auto coordinator = open();
    QPromise<void> placement;
    startStandInIngest(*coordinator, placement);
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(),
                                             IngestProgress{5, 5, IngestProgress::Phase::Placing, std::nullopt});
    // The progress alone is not enough: the batches are held back by a placement in flight, so the
    // gate has to be told of it as well.
    coordinator->editGate().beginIngestPlacement();

    const QString a = dir.filePath("source/a.txt");
    const QString b = dir.filePath("source/b.txt");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{a}}});
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{b}}});
    QStringList order;
    // Put off after both batches, so it sees the pending set as they left it. Two paths prove that
    // it ran last; had it gone first it would have found none.
    coordinator->deferUntilIngestPlacement(
        [&](SessionCoordinator &c) { order.append(c.watching().pendingNewFilePaths().values()); });
    // Gives the batches a chance to run too early; they must still wait although the event loop
    // has turned.
    processEvents();
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_FALSE(coordinator->editGate().canCreateOrder());

    // The gate opens before the promise finishes, so that the deferred work finds the placement
    // over when it starts.
    coordinator->editGate().endIngestPlacement();
    placement.finish();
    processEvents();
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), (QSet<QString>{a, b}));
    EXPECT_EQ(coordinator->watching().newFileArrivalGeneration(), 2); // each batch on its own, in order
    EXPECT_EQ(order.size(), 2);
}

TEST_F(IngestTest, DeferredWorkOfAnAbandonedIngestIsDropped)
{
    auto coordinator = open();
    // With no ingest running there is nothing to wait for: the call answers false and the action
    // is not run, which leaves the caller to do the work itself.
    EXPECT_FALSE(coordinator->deferUntilIngestPlacement([](SessionCoordinator &) { FAIL(); }));
    QPromise<void> placement;
    startStandInIngest(*coordinator, placement);
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(),
                                             IngestProgress{5, 5, IngestProgress::Phase::Placing, std::nullopt});
    coordinator->editGate().beginIngestPlacement();
    bool ran = false;
    // True means that the action was taken on, which makes it meaningful that it does not run
    // later.
    EXPECT_TRUE(coordinator->deferUntilIngestPlacement([&](SessionCoordinator &) { ran = true; }));
    coordinator->watching().cancelIngest(); // placing: nothing happens
    EXPECT_TRUE(coordinator->watching().ingestProgress());
    coordinator->watching().stopWatching(true); // abandons
    // The placement ends just as in the test above, where the deferred work did run, so here it
    // can only be the abandoning that dropped it.
    coordinator->editGate().endIngestPlacement();
    placement.finish();
    processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(IngestTest, NewCardsGoUnderTheViewPointOfTheAttachedViewsViewport)
{
    struct Case
    {
        const char *name;
        bool attached;
        std::optional<CanvasViewport> stored;
        QPointF origin;
    };
    // The view point (76, 80) is turned into canvas coordinates by taking off the scroll offset
    // and dividing by the zoom: (76 + 400) / 2 = 238 and (80 + 200) / 2 = 140. The last row gives
    // (76 − 76) / 0.5 = 0 and (80 − 180) / 0.5 = −200. Without a view the stored viewport is
    // ignored.
    const Case cases[] = {
        {"no view", false, CanvasViewport{-400, -200, 2}, QPointF(76, 80)},
        {"view without a stored viewport", true, std::nullopt, QPointF(76, 80)},
        {"view scrolled and zoomed in", true, CanvasViewport{-400, -200, 2}, QPointF(238, 140)},
        {"view scrolled the other way, zoomed out", true, CanvasViewport{76, 180, 0.5}, QPointF(0, -200)},
    };
    for (const Case &c : cases) {
        // Written before the space opens, since that is when the viewport is read; the row without
        // one clears what the row before it stored.
        SessionStore(queue).setCanvasViewport(sessionId, c.stored ? std::optional(c.stored->toStoredJson())
                                                                  : std::nullopt);
        auto coordinator = open();
        FakeCanvasView view;
        if (c.attached)
            coordinator->attach(&view);
        // Read on a worker as the space opened.
        ASSERT_TRUE(waitForStoredViewport(*coordinator));
        EXPECT_EQ(coordinator->watching().visibleOrigin(), c.origin) << c.name;
    }

    // A merge places its first card there.
    SessionStore(queue).setCanvasViewport(sessionId, CanvasViewport{-400, -200, 2}.toStoredJson());
    auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    ASSERT_TRUE(waitForStoredViewport(*coordinator));
    const QStringList paths = pendingFiles(coordinator, 1);
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    const auto cards = SessionStore(queue).cards(sessionId);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(QPointF(cards.front().x, cards.front().y), QPointF(238, 140));
}

// A merge of a few files writes on the canvas edits' worker, not on the GUI thread; until its cards are written the
// edit gate holds every other edit back (a second merge included), and the files stay pending.
TEST_F(IngestTest, AnImmediateMergeWritesOnTheEditWorkerAndHoldsTheGateUntilItLanded)
{
    auto coordinator = open();
    const QStringList paths = pendingFiles(coordinator, 3);
    // With the pool held the merge can be started but not written, so the state in between stays
    // still long enough to be checked.
    HeldPool writes(canvasEditWritePool());
    coordinator->watching().mergeNewFiles();
    EXPECT_EQ(cardCount(), 0);
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths().size(), 3);
    EXPECT_FALSE(coordinator->editGate().orderChangeAvailability().isAvailable());
    EXPECT_TRUE(coordinator->hasPendingWatchWork());
    coordinator->watching().mergeNewFiles(); // refused while the first one writes
    writes.release();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    // Three cards and not six: the second call neither ran nor was queued to run after the first.
    EXPECT_EQ(cardCount(), 3);
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_TRUE(coordinator->editGate().orderChangeAvailability().isAvailable());
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 3);
}

// What keeps a merge from landing loses nothing: a store that fails the write (nothing of it stands, not even the
// references), a space archived before the write ran, or a coordinator released while it ran. The files stay
// pending and the gate opens again, so that the user can try again.
TEST_F(IngestTest, AMergeThatCannotLandLeavesItsFilesPendingAndNothingHalfWritten)
{
    struct Case
    {
        const char *name;
        bool asGroup;
        bool failingStore;
        bool archivedMeanwhile;
    };
    // The archived row comes last and is not tried again, because its space stays archived; the
    // reset at the top of the loop makes a space active again for whichever row follows.
    for (const Case &c : {Case{"failing store", false, true, false}, Case{"failing store, folder", true, true, false},
                          Case{"archived before the write", false, false, true}}) {
        SCOPED_TRACE(c.name);
        // The rows share one database, so each starts from an empty, active space. IF EXISTS is
        // needed because no trigger is there on the first pass.
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM cards"));
            db.execute(QStringLiteral("DELETE FROM file_refs"));
            db.execute(QStringLiteral("UPDATE sessions SET status = 'active', archived_at = NULL"));
            db.execute(QStringLiteral("DROP TRIGGER IF EXISTS cards_refused"));
        });
        auto coordinator = open();
        const QString folder = c.asGroup ? QStringLiteral("source/trip") : QStringLiteral("source");
        const QStringList paths = pendingFiles(coordinator, 3, folder);
        if (c.failingStore)
            queue->write([](Database &db) {
                // SQLite raises the error on the first card inserted. File references can still be
                // inserted, so finding none afterwards shows that the whole write was rolled back
                // and not just the cards.
                db.execute(QStringLiteral("CREATE TRIGGER cards_refused BEFORE INSERT ON cards "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
            });
        {
            // Holds the write until the end of this block, which leaves room to archive the space
            // after the merge was accepted and before it writes.
            HeldPool writes(canvasEditWritePool());
            if (c.asGroup)
                coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath(folder));
            else
                coordinator->watching().mergeNewFiles();
            if (c.archivedMeanwhile)
                SessionStore(queue).archive(sessionId, at(1));
        }
        ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        EXPECT_EQ(cardCount(), 0);
        EXPECT_TRUE(FileRefStore(queue, sessionId).allRefs().empty());
        // The same paths and not merely the same number, so a later merge can take them up without
        // the watcher reporting them again.
        EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), QSet<QString>(paths.cbegin(), paths.cend()));
        // A gate left closed after a failure would refuse every later edit, including the second
        // try below.
        EXPECT_FALSE(coordinator->editGate().isBackgroundEditInFlight());
        EXPECT_FALSE(coordinator->history().canUndoCanvasMutation());
        if (!c.failingStore)
            continue;
        // Once the store takes writes again, the same files merge.
        queue->write([](Database &db) { db.execute(QStringLiteral("DROP TRIGGER cards_refused")); });
        if (c.asGroup)
            coordinator->watching().mergeNewFilesAsGroup(paths, dir.filePath(folder));
        else
            coordinator->watching().mergeNewFiles();
        ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        EXPECT_EQ(cardCount(), 3);
        EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
        // The second try has to keep the kind of merge asked for: the folder becomes one group,
        // the loose files none.
        EXPECT_EQ(SessionStore(queue).groups(sessionId).size(), c.asGroup ? 1u : 0u);
    }
}

TEST_F(IngestTest, AMergeWrittenAfterItsCoordinatorWentStandsWhole)
{
    auto coordinator = open();
    pendingFiles(coordinator, 3);
    {
        HeldPool writes(canvasEditWritePool());
        coordinator->watching().mergeNewFiles();
        // The coordinator goes while its write still waits in the held pool, so the write has to
        // manage without it once the block ends.
        coordinator.reset();
    }
    canvasEditWritePool().waitForDone();
    // Delivers whatever the finished write posted back to this thread, so that its handling
    // without a coordinator is part of the test.
    QCoreApplication::processEvents();
    EXPECT_EQ(cardCount(), 3);
    // Cards and references are both there, so the write was neither dropped nor cut in half when
    // its coordinator went.
    EXPECT_EQ(FileRefStore(queue, sessionId).allRefs().size(), 3u);
}

} // namespace
} // namespace zelvo::test
