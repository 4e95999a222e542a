/*
 * Checks what moving along the canvas timeline does besides restoring rows: the frames it asks the
 * view to reveal, the thumbnails it drops, and whether the space's file watcher starts over. The
 * fixture hands recording hooks to the coordinator; a test records one step, calls `move` with the
 * timeline position to reach (0 undoes that step, 1 redoes it), then reads what the hooks
 * collected or which watcher is in place. The last tests call the functions that choose the
 * restored content and the reveal targets directly, on rows built by hand, with no coordinator
 * involved.
 */
#include "tests/kit/coordinator/canvas_history_fixture.h"

#include "kit/coordinator/core/canvas_timeline_restore_hooks.h"
#include "kit/coordinator/core/canvas_timeline_reveal.h"
#include "kit/fileref/file_ref_store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include "tests/support/temp_dir.h"

namespace zelvo::test {
namespace {

/// Stands in for the canvas view: remembers what a restore asked of it.
class RecordingRestoreHooks final : public CanvasTimelineRestoreHooks
{
public:
    QSet<QString> calendarDrawerItemIds() const override { return drawerItems; }
    // Appends one list per call, so the size of `reveals` counts the calls and a call with no
    // targets would still show.
    void revealMaterializedGroups(const QList<CanvasRevealTarget> &targets) override { reveals.append(targets); }
    void invalidateThumbnails(const QSet<QString> &fileRefIds) override { invalidated.unite(fileRefIds); }

    QSet<QString> drawerItems;
    QList<QList<CanvasRevealTarget>> reveals;
    QSet<QString> invalidated;
};

class CanvasTimelineRestoreHooksTest : public CanvasHistoryFixture
{
protected:
    void SetUp() override
    {
        CanvasHistoryFixture::SetUp();
        SessionCoordinator::Services services;
        services.clock = clock;
        services.shelfPlacementWriter = shelfWriter;
        // The fixture keeps its own pointer to the same hooks, so a test can fill `drawerItems`
        // after the coordinator exists and read the results after a move.
        services.restoreHooks = hooks;
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    }

    /// A file on disk with its reference stored as an import stores it (with the facts a later check compares).
    QString existingFile(const QString &name)
    {
        const QString path = temp.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        // Closing flushes the content to disk before the store looks at the file; otherwise the
        // stored facts could differ from those a later check finds, and the file would count as
        // changed.
        file.close();
        FileRefStore store(queue, sessionId);
        // Answers that no volume has an id, so the reference does not depend on the machine the
        // test runs on.
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        return store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
    }

    /// A card of the reference (or of a new one for `path`), sent to the shelf by a recorded step.
    QString cardSentToShelf(const QString &path, const QString &existingRef = {})
    {
        // `path` is used only when no reference is given, which is why callers with an existing
        // file pass an empty one. The reference id is returned, not the card id, since thumbnails
        // are invalidated by reference.
        const QString ref = existingRef.isEmpty() ? addRef(path) : existingRef;
        const QString card = addCard(ref, {}, 300, 40);
        recordCardToShelf(card);
        return ref;
    }

    // Created with the fixture object, so it exists by the time `SetUp` puts it into the services.
    std::shared_ptr<RecordingRestoreHooks> hooks = std::make_shared<RecordingRestoreHooks>();
    TempDir temp;
};

TEST_F(CanvasTimelineRestoreHooksTest, UndoRevealsWhatItBroughtBackAtItsRestoredFrame)
{
    const QString moved = addGroup("plain", {}, QRectF(0, 0, 200, 120));
    addGroup("plain", {}, QRectF(900, 900, 100, 100)); // untouched: never revealed
    recordWrite("move", [&] { execute("UPDATE groups SET x = 600, y = 500 WHERE id = ?", {moved}); });

    ASSERT_TRUE(move(0));
    ASSERT_EQ(hooks->reveals.size(), 1);
    EXPECT_EQ(hooks->reveals.first(), QList<CanvasRevealTarget>({{moved, QRectF(0, 0, 200, 120)}}));

    ASSERT_TRUE(move(1));
    ASSERT_EQ(hooks->reveals.size(), 2);
    // The redo reveals the frame it restores, not the one it leaves: the recorded write set only x
    // and y, so the size is still 200 by 120.
    EXPECT_EQ(hooks->reveals.last(), QList<CanvasRevealTarget>({{moved, QRectF(600, 500, 200, 120)}}));
}

TEST_F(CanvasTimelineRestoreHooksTest, WhatTheOpenCalendarDrawerListsIsNotRevealed)
{
    const QString moved = addGroup("plain", {}, QRectF(0, 0, 200, 120));
    recordWrite("move", [&] { execute("UPDATE groups SET x = 600 WHERE id = ?", {moved}); });
    hooks->drawerItems = {moved};
    ASSERT_TRUE(move(0));
    // An empty list means the hook was not called at all, not that it was called without targets.
    EXPECT_TRUE(hooks->reveals.isEmpty());
}

TEST_F(CanvasTimelineRestoreHooksTest, FilesThatChangedWhileAwayLoseTheirThumbnails)
{
    // The file is gone by the time its card comes back: the verification records that, and the picture is stale.
    const QString ref = cardSentToShelf(temp.path() + "/gone.png");
    // Read before the move, because the test compares against it to see that the restore itself
    // raised the revision.
    const qint64 revision = coordinator->publisher().fileInfoRevision();
    ASSERT_TRUE(move(0));
    EXPECT_EQ(hooks->invalidated, QSet<QString>{ref});
    EXPECT_GT(coordinator->publisher().fileInfoRevision(), revision) << "file details are read again";
}

TEST_F(CanvasTimelineRestoreHooksTest, UnchangedFilesKeepTheirThumbnails)
{
    cardSentToShelf({}, existingFile("kept.txt"));
    ASSERT_TRUE(move(0));
    EXPECT_TRUE(hooks->invalidated.isEmpty());
}

// One combination for the watcher test: whether the space is watched before the move, whether the
// move brings cards back, and whether a new watcher is then expected. In the cases below that
// needs both of the first two.
struct WatchCase
{
    const char *name;
    bool watching;
    bool cardsReappear;
    bool restarted;
};

class CanvasTimelineWatchRestartTest : public CanvasTimelineRestoreHooksTest,
                                       public ::testing::WithParamInterface<WatchCase>
{
protected:
    // Serves the event loop until the coordinator has no watch work left, and answers false after
    // 30 seconds so that a hang becomes a failed assertion.
    static bool settle(const std::shared_ptr<SessionCoordinator> &c)
    {
        QDeadlineTimer deadline(30000);
        while (c->hasPendingWatchWork()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
};

TEST_P(CanvasTimelineWatchRestartTest, TheSpacesOwnWatcherStartsOverOnlyWhenFilesCameBack)
{
    const WatchCase &c = GetParam();
    SessionStore store(queue);
    store.addSourcePath(sessionId, temp.path());
    // Another open space, watched too: a restore here must leave its watcher alone.
    const QString otherFolder = temp.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    const QString otherId = store.createSession("Other", {otherFolder}, at(0)).id;
    const auto other = openWithShelf(otherId);
    other->watching().startWatching();
    ASSERT_TRUE(settle(other));
    const std::shared_ptr<SessionWatcher> otherWatcher = other->watching().watcher();
    // Without this, the comparison at the end could pass with both pointers null.
    ASSERT_TRUE(otherWatcher);

    if (c.watching) {
        coordinator->watching().startWatching();
        ASSERT_TRUE(settle(coordinator));
        ASSERT_TRUE(coordinator->watching().watcher());
    }
    // Null when the space is not watched, so the equality check below then proves that the move
    // started no watcher. Holding the pointer also keeps the old watcher alive, so a new one
    // cannot get the same address and look unchanged.
    const std::shared_ptr<SessionWatcher> before = coordinator->watching().watcher();
    if (c.cardsReappear) {
        cardSentToShelf({}, existingFile("back.txt"));
    } else {
        // Undoing an added group takes something away and brings no card back, so the watcher has
        // no reason to start over.
        recordGroups(1);
    }
    ASSERT_TRUE(move(0));
    // Watch work may still be pending when the move returns, so the watcher is compared only once
    // it has settled.
    ASSERT_TRUE(settle(coordinator));
    if (c.restarted) {
        EXPECT_TRUE(coordinator->watching().watcher());
        EXPECT_NE(coordinator->watching().watcher(), before);
    } else {
        EXPECT_EQ(coordinator->watching().watcher(), before);
    }
    EXPECT_EQ(other->watching().watcher(), otherWatcher);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Watch, CanvasTimelineWatchRestartTest,
                         ::testing::Values(WatchCase{"cardsBackWhileWatching", true, true, true},
                                           WatchCase{"cardsBackWithoutWatcher", false, true, false},
                                           WatchCase{"nothingBackWhileWatching", true, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a restore brought back ------------------------------------------------------------------------------------

GroupRecord group(const QString &id, std::optional<QString> parent = {}, double x = 0)
{
    GroupRecord g;
    g.id = id;
    g.name = id;
    g.parentId = std::move(parent);
    g.x = x;
    g.w = 100;
    g.h = 100;
    return g;
}

CardRecord card(const QString &id, std::optional<QString> groupId = {}, double x = 0)
{
    CardRecord k;
    k.id = id;
    k.fileRefId = "ref-" + id;
    k.groupId = std::move(groupId);
    k.x = x;
    return k;
}

// Lists groups first and then cards, each in the order of the content, so one comparison checks
// both the selection and the order.
QStringList ids(const RestoredMutationContent &content)
{
    QStringList result;
    for (const GroupRecord &g : content.groups)
        result << g.id;
    for (const CardRecord &k : content.cards)
        result << k.id;
    return result;
}

TEST(RestoredMutationContentTest, KeepsWhatDiffersAndDropsWhatIsExcluded)
{
    // Snapshot: A ⊃ B ⊃ C (three levels), a loose card, and cards in each group; all moved except `same`.
    CanvasUndoSnapshot snapshot;
    snapshot.groups = {group("A"), group("B", "A"), group("C", "B"), group("same")};
    snapshot.cards = {card("inA", "A"), card("inB", "B"), card("inC", "C"), card("loose"), card("gone")};
    QList<GroupRecord> current;
    // The comma expression shifts the loop's copy to x 50 and then yields it; the snapshot keeps x
    // 0, so these rows differ from it.
    for (GroupRecord g : snapshot.groups)
        current.append(g.id == "same" ? g : (g.x = 50, g));
    QList<CardRecord> currentCards;
    for (CardRecord k : snapshot.cards) {
        // `gone` is in the snapshot but not among the current cards, and no case expects it back.
        if (k.id != "gone")
            currentCards.append((k.x = 50, k));
    }

    struct Case
    {
        const char *name;
        QList<GroupRecord> groups;
        QList<CardRecord> cards;
        QSet<QString> excluded;
        QStringList expected;
    };
    // Groups and cards differ when the current row is missing: the group counts as changed, the
    // card is left out. Exclusion reaches one level down: excluding A drops `inA` and `inB`, as B
    // is a child of A, but keeps `inC`, whose group C lies two levels below. The groups B and C
    // themselves stay.
    const QList<Case> cases = {
        {"changed rows in snapshot order", current, currentCards, {}, {"A", "B", "C", "inA", "inB", "inC", "loose"}},
        {"nothing read: every group, no card", {}, {}, {}, {"A", "B", "C", "same"}},
        {"excluded group drops its own and its children's cards", current, currentCards, {"A"},
         {"B", "C", "inC", "loose"}},
        {"an excluded card id", current, currentCards, {"loose"}, {"A", "B", "C", "inA", "inB", "inC"}},
        {"equal rows", snapshot.groups, snapshot.cards, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(restoredMutationContent(snapshot, c.groups, c.cards, c.excluded)), c.expected);
    }
}

TEST(VisibleRevealTargetsTest, ReadingOrderAndHiddenContentLeftOut)
{
    // Four rows give three targets, because `hidden` lies in a collapsed group. The collapsed
    // group comes first in the snapshot and has the smallest x, 0, yet is expected last for its y
    // of 500: y decides before x. The two at y 0 are then ordered by x, 10 before 300.
    CanvasUndoSnapshot restored;
    GroupRecord collapsed = group("collapsed", {}, 0);
    collapsed.collapsed = true;
    collapsed.y = 500;
    GroupRecord high = group("high", {}, 300);
    restored.groups = {collapsed, high};
    CardRecord hidden = card("hidden", "collapsed");
    hidden.y = 520;
    CardRecord left = card("left", {}, 10);
    left.y = 0;
    restored.cards = {hidden, left};

    const QList<CanvasRevealTarget> targets =
        visibleRevealTargets(restored.groups, restored.cards, restored, {});
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets.at(0).groupId, std::nullopt); // the loose card at y 0, x 10
    EXPECT_EQ(targets.at(0).frame.topLeft(), QPointF(10, 0));
    EXPECT_EQ(targets.at(1).groupId, QString("high")); // y 0, x 300
    EXPECT_EQ(targets.at(2).groupId, QString("collapsed"));
}

} // namespace
} // namespace zelvo::test
