// The tool dock's and the agent hand-off's controllers through a real coordinator on a temporary database, with the
// desktop replaced by a recording stand-in and time by a manual clock.

#include "kit/command_bar/produced.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/base/preferences.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_dock_application_finder.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/base/named_pools.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/support/opening_heal.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/held_database.h"
#include "tests/kit/tool_dock/agent_handoff_waiting.h"
#include "tests/kit/tool_dock/recording_dock_system.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <functional>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// The files of every key in the order of their first card, as the positions of the keys' files give it; empty
/// where the positions are not 0 … n−1 for n files, one each.
QStringList refOrderOf(const AppDockCanvasKeys &keys)
{
    // Each file is written into the slot its position names. Keys with positions {0, 1, 4} and {2}
    // and {3} fill five slots, and the result reads in card order although the files were visited
    // key by key.
    QStringList order(keys.refCount);
    QList<bool> taken(keys.refCount, false);
    for (const AppDockKeyFiles &files : keys.filesByKey) {
        if (files.positions.size() != files.refIds.size())
            return {};
        for (qsizetype i = 0; i < files.refIds.size(); ++i) {
            const qsizetype at = files.positions[i];
            // Checked before the slot is touched: a position out of range would write outside the
            // list, and a slot already taken means two files claim one place.
            if (at < 0 || at >= keys.refCount || taken[at])
                return {};
            taken[at] = true;
            order[at] = files.refIds[i];
        }
    }
    // A slot left free means that the keys hold fewer files than refCount says.
    return taken.contains(false) ? QStringList() : order;
}

// Supplies the recording desktop, a folder for real files and the waits the tests need. Answers,
// pins and cards are set up first and the dock opened afterwards, because opening reads all three.
class ToolDockTest : public CoordinatorFixture
{
protected:
    // Returns only after the pins are loaded, the opening's own reload is published and the first
    // lookups have landed. Without these waits a late answer of the opening would be counted as
    // the effect of a test's first step.
    std::shared_ptr<SessionCoordinator> openDock()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.appDockSystem = system;
        services.applicationsAbleToOpen = [](const QStringList &, const QStringList &apps) {
            return QSet<QString>(apps.begin(), apps.end());
        };
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        // The space's own pins are read off the GUI thread as it opens.
        QDeadlineTimer loaded(10000);
        while (!coordinator->appDock().hasLoadedStoredAppDockPins() && !loaded.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The group frames healed as it opened are published by a reload of their own: the dock starts from it.
        EXPECT_TRUE(test::waitForOpeningHeal(*coordinator));
        processEvents();
        settleDock(*coordinator);
        return coordinator;
    }

    /// Waits until the desktop lookups the dock started have landed (each may start the next).
    static void settleDock(SessionCoordinator &c)
    {
        // Events are served before the first check, since a queued refresh has not yet started its
        // lookup and the dock would look idle.
        QDeadlineTimer deadline(10000);
        processEvents();
        while (c.appDock().appDockLookupsInFlight() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        processEvents();
        // This assertion leaves only this helper, not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_FALSE(c.appDock().appDockLookupsInFlight());
    }

    /// Cards of real files named `stem<i>.ext` below the work folder, in order; answers their paths.
    QList<QUrl> files(int count, const QString &ext, QStringList *refIds = nullptr)
    {
        // An empty `ext` gives names with a trailing dot, such as "f0.", which have no extension:
        // the dock looks such a file up by its path. Names restart at f0 on each call, so calls in
        // one test use different extensions.
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            QString ref;
            urls.append(QUrl::fromLocalFile(
                fileCard(work, QStringLiteral("f%1.%2").arg(i).arg(ext), std::nullopt, &ref)));
            if (refIds)
                refIds->append(ref);
        }
        return urls;
    }

    /// Lets the work on the named pools (the pins' reads and writes, the desktop lookups) land.
    static void settleWork(SessionCoordinator &c)
    {
        // One round is not enough, since a finished job may post an event that starts another job.
        // The loop ends once the pools are idle after the events were served and no lookup is in
        // flight; after 20 rounds it gives up silently and leaves the verdict to the test's own
        // checks.
        for (int round = 0; round < 20; ++round) {
            processEvents();
            const bool idle = NamedPools::drain(500);
            processEvents();
            if (idle && NamedPools::isIdle() && !c.appDock().appDockLookupsInFlight())
                return;
        }
    }

    static void dragOut(SessionCoordinator &c, const QList<QUrl> &urls)
    {
        // Both calls are needed: the first names the dragged files, the second marks the drag as
        // having left the canvas, and the dock takes no drop before that.
        c.viewRequests().canvasViewDidBeginDraggingOut(urls);
        c.viewRequests().canvasViewDidChangeDraggingOut(true);
    }

    void storePins(int count)
    {
        SessionStore store(queue);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("org.pinned.app%1").arg(i);
            system->install(id);
            store.pinApplication({id, id, QStringLiteral("/apps/%1.desktop").arg(id)}, sessionId);
        }
    }

    /// Pictures open in a viewer, texts in an editor.
    void answerPicturesAndTexts()
    {
        system->byExtensionAnswer.insert("png", RecordingDockSystem::app("org.test.viewer"));
        system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    }

    TempDir work;
    std::shared_ptr<RecordingDockSystem> system = std::make_shared<RecordingDockSystem>();
};

// A key decides which files share one lookup. With an extension it is the last one in lower case,
// and the modification time plays no part: "archive.tar.gz" with time 5 gives "ext:gz". Without
// one it is the path with the time, or "-" where none is known, so an edited file gets a new key.
TEST(AppDockResolutionKeyTest, ExtensionOrPathAndModificationTime)
{
    const struct
    {
        const char *path;
        std::optional<qint64> mtime;
        const char *key;
    } cases[] = {
        {"/s/Report.PDF", std::nullopt, "ext:pdf"},
        {"/s/archive.tar.gz", 5, "ext:gz"},
        {"/s/.bashrc", std::nullopt, "ext:bashrc"},
        {"/s/dir.d/README", std::nullopt, "path:/s/dir.d/README|-"},
        {"/s/trailing.", 1700, "path:/s/trailing.|1700"},
        {"README", 3, "path:README|3"},
    };
    for (const auto &c : cases) {
        FileRefRecord ref;
        ref.currentPath = QString::fromUtf8(c.path);
        ref.mtime = c.mtime;
        EXPECT_EQ(AppDockController::resolutionKey(ref), QString::fromUtf8(c.key)) << c.path;
    }
}

// "png" and "PNG" give the same key, so four files cost one question to the desktop.
TEST_F(ToolDockTest, FilesOfOneExtensionShareOneLookupAndAnUnchangedCanvasAsksNothing)
{
    system->byExtensionAnswer.insert("png", RecordingDockSystem::app("org.test.viewer"));
    files(3, "png");
    files(1, "PNG");
    auto c = openDock();
    ASSERT_EQ(c->appDock().presentation().dynamicItems.size(), 1);
    EXPECT_EQ(c->appDock().presentation().dynamicItems[0].fileCount, 4);
    EXPECT_EQ(system->byExtension, 1);
    // Neither a plain nor a forced refresh drops cached answers; only refreshAppDockSystemState()
    // forgets them, which the second lookup below shows.
    c->appDock().refreshAppDockPresentation(false);
    c->appDock().refreshAppDockPresentation(true);
    settleDock(*c);
    EXPECT_EQ(system->byExtension, 1) << "the answer is cached until the system state is refreshed";
    c->appDock().refreshAppDockSystemState();
    settleDock(*c);
    EXPECT_EQ(system->byExtension, 2);
}

// The dock takes the files of an application together by their keys: files of several extensions that one
// application opens are listed in the order of their cards, before and after files merge into the canvas.
TEST_F(ToolDockTest, AnApplicationOfSeveralExtensionsListsItsFilesInTheOrderOfTheCards)
{
    answerPicturesAndTexts();
    system->byExtensionAnswer.insert("jpg", RecordingDockSystem::app("org.test.viewer"));
    QStringList refIds;
    // Keeps each file's reference id in the order the cards are made, so that the expectations can
    // name files by index.
    const auto card = [&](const QString &name) {
        QString ref;
        fileCard(work, name, std::nullopt, &ref);
        refIds.append(ref);
    };
    for (const char *name : {"a.png", "b.jpg", "c.txt", "d.png", "e.jpg"})
        card(QString::fromUtf8(name));
    auto c = openDock();
    const auto covered = [&](const QString &bundleIdentifier) {
        for (const AppDockItem &item : c->appDock().presentation().dynamicItems) {
            if (item.bundleIdentifier == bundleIdentifier)
                return item.coveredFileRefIds;
        }
        return QStringList();
    };
    // The viewer takes two keys, "png" with files 0 and 3 and "jpg" with 1 and 4. Listing key
    // after key would give 0, 3, 1, 4; the cards' order is 0, 1, 3, 4.
    EXPECT_EQ(covered("org.test.viewer"), QStringList({refIds[0], refIds[1], refIds[3], refIds[4]}));
    EXPECT_EQ(covered("org.test.editor"), QStringList({refIds[2]}));

    for (const char *name : {"f.jpg", "g.txt", "h.png"})
        card(QString::fromUtf8(name));
    // The new cards were added beside the open coordinator, so its canvas shows them only after
    // this rebuild.
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleDock(*c);
    EXPECT_EQ(covered("org.test.viewer"),
              QStringList({refIds[0], refIds[1], refIds[3], refIds[4], refIds[5], refIds[7]}));
    EXPECT_EQ(covered("org.test.editor"), QStringList({refIds[2], refIds[6]}));
}

// The dock depends on which files the canvas shows and on their keys, not on where or how often
// their cards lie.
TEST_F(ToolDockTest, AMovedCardKeepsTheDockAndARenamedFileChangesIt)
{
    answerPicturesAndTexts();
    QStringList refs;
    files(2, "png", &refs);
    auto c = openDock();
    // Writes each item as identifier and file count, sorted, so that the comparison does not
    // depend on the order of the dock.
    const auto shown = [&] {
        QStringList items;
        for (const AppDockItem &item : c->appDock().presentation().dynamicItems)
            items.append(item.bundleIdentifier + QStringLiteral(" %1").arg(item.fileCount));
        items.sort();
        return items;
    };
    ASSERT_EQ(shown(), QStringList{"org.test.viewer 2"});
    // Taken after the opening has settled; the steps below must leave the count where it is.
    const int asked = system->byExtension;

    // The cards lie on the same files: the keys are those of the last refresh, and nothing is asked.
    const CardRecord card = c->publisher().snapshot().cards.first();
    c->cardEditing().applyCardMoves({{card.id, card.x + 40, card.y + 20, card.zOrder + 1}}, {}, std::nullopt,
                                    std::nullopt, CanvasOperationKind::MoveCards, false);
    settleDock(*c);
    EXPECT_EQ(shown(), QStringList{"org.test.viewer 2"});
    EXPECT_EQ(system->byExtension, asked);
    // A further card of a shown file, loose: the same files.
    c->cardEditing().copyCardsToGroups({{card.id, card.x + 300, card.y}}, {});
    settleDock(*c);
    // Three cards now lie on two files. The item still says 2, because it counts files and not
    // cards.
    ASSERT_EQ(c->publisher().snapshot().cards.size(), 3);
    EXPECT_EQ(shown(), QStringList{"org.test.viewer 2"});
    EXPECT_EQ(system->byExtension, asked);

    // The references changed: one file is now a text.
    execute("UPDATE file_refs SET current_path = ? WHERE id = ?", {work.path() + "/renamed.txt", refs[1]});
    // The rename turned one "ext:png" key into "ext:txt", so one file moves from the viewer to the
    // editor.
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleDock(*c);
    EXPECT_EQ(shown(), (QStringList{"org.test.editor 1", "org.test.viewer 1"}));
}

TEST_F(ToolDockTest, TheDesktopIsNeverAskedOnTheGuiThread)
{
    system->byExtensionAnswer.insert("png", RecordingDockSystem::app("org.test.viewer"));
    storePins(2);
    files(2, "png");
    files(1, "");
    auto c = openDock();
    ASSERT_EQ(c->appDock().presentation().pinnedItems.size(), 2);
    ASSERT_EQ(c->appDock().presentation().dynamicItems.size(), 1);
    // New keys after a publication, a forced refresh, a forgotten desktop and the seal probes.
    files(1, "jpg");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleDock(*c);
    c->appDock().refreshAppDockPresentation(true);
    c->appDock().refreshAppDockPresentation(false);
    settleDock(*c);
    c->appDock().refreshAppDockSystemState();
    settleDock(*c);
    // Files without an application are sealed after repeated failures; three more refreshes are
    // enough to bring the one without extension there.
    for (int i = 0; i < 3; ++i) {
        c->appDock().refreshAppDockPresentation(true);
        settleDock(*c);
    }
    // The probe can only be tested if one is scheduled, so the test stops here if the file was not
    // sealed.
    ASSERT_TRUE(c->appDock().appDockSealRevivalDeadline());
    clock->advance(std::chrono::seconds(30));
    settleDock(*c);
    // Guards the zero below: it would mean little if the lookups by file had not taken place.
    EXPECT_GT(system->byFile, 3);
    EXPECT_EQ(system->guiThreadLookups, 0);
    EXPECT_EQ(c->appDock().presentation().pinnedItems.size(), 2);
}

// Holds a lookup back while the canvas changes under it, then lets it finish. Its answer belongs
// to a canvas with both files, which is no longer shown, so it must be discarded.
TEST_F(ToolDockTest, AnAnswerForACanvasThatChangedMeanwhileIsNeverShown)
{
    answerPicturesAndTexts();
    QStringList refs;
    files(1, "png", &refs);
    auto c = openDock();
    ASSERT_EQ(c->appDock().presentation().dynamicItems.size(), 1);

    QList<QStringList> shown;
    // Collects each presentation as it is announced. A wrong one that is replaced at once would
    // escape a check of the final state.
    QObject::connect(&c->docks(), &Docks::fieldChanged, [&](Docks::Field field) {
        if (field != Docks::Field::appDockPresentation)
            return;
        QStringList ids;
        for (const AppDockItem &item : c->appDock().presentation().dynamicItems)
            ids.append(item.bundleIdentifier);
        shown.append(ids);
    });
    // A text file arrives, and the picture leaves before the lookup of "txt" lands.
    QSemaphore permits;
    // From here each lookup by extension blocks on a semaphore without permits, so the job for
    // "txt" stays in flight until the test releases it.
    system->gate = &permits;
    files(1, "txt");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    QDeadlineTimer deadline(10000);
    while (!c->appDock().appDockLookupsInFlight() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(c->appDock().appDockLookupsInFlight());
    // Remembers which job is held, so that the loop below can tell when a newer one has taken its
    // place.
    const quint64 asked = c->appDock().appDockLookupGeneration();
    execute("DELETE FROM cards WHERE file_ref_id = ?", {refs[0]});
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // The second job must have started before the first is let go; otherwise the old answer could
    // land while it was still the latest.
    while (c->appDock().appDockLookupGeneration() == asked && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Far more permits than there are waiting lookups, so neither the held job nor a later one
    // blocks again.
    permits.release(100);
    settleDock(*c);
    system->gate = nullptr;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringList{"org.test.editor"});
    for (const QStringList &ids : shown)
        EXPECT_FALSE(ids.contains("org.test.viewer") && ids.contains("org.test.editor"))
            << "a presentation of a canvas that no longer was";
}

// Two counters are followed: the keys' generation grows with each collection, the lookups'
// generation with each job that asks the desktop. Comparing them shows that work is shared between
// refreshes and that an overtaken collection starts no job.
TEST_F(ToolDockTest, TheKeysOfASnapshotAreCollectedOnceOffTheGuiThreadAndAnOvertakenCollectionStartsNothing)
{
    system->byExtensionAnswer.insert("png", RecordingDockSystem::app("org.test.viewer"));
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    system->byExtensionAnswer.insert("jpg", RecordingDockSystem::app("org.test.photos"));
    files(2, "png");
    auto c = openDock();
    AppDockController &dock = c->appDock();
    // The opening has collected keys already; the expectations below are relative to this number.
    const quint64 collected = dock.appDockKeysGeneration();
    ASSERT_GT(collected, 0u);

    // Refreshes of an unchanged canvas, forced or after the desktop was forgotten, take the keys collected.
    dock.refreshAppDockPresentation(false);
    dock.refreshAppDockPresentation(true);
    dock.refreshAppDockSystemState();
    settleDock(*c);
    EXPECT_EQ(dock.appDockKeysGeneration(), collected);
    EXPECT_EQ(system->byExtension, 2) << "the forgotten desktop is asked again";

    // Two publications in one turn. Neither turn starts a lookup: the keys are collected on a worker first. The
    // collection of the first snapshot is overtaken by the second's, and one lookup job serves the second.
    const quint64 jobs = dock.appDockLookupGeneration();
    files(1, "txt");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // Checked before events are served again: the rebuild has only handed the collection to a
    // worker, and a lookup has to wait for its keys.
    EXPECT_EQ(dock.appDockLookupGeneration(), jobs);
    files(1, "jpg");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_EQ(dock.appDockLookupGeneration(), jobs);
    settleDock(*c);
    // Both snapshots are counted as collections, though only the second one's keys lead to a
    // lookup.
    EXPECT_EQ(dock.appDockKeysGeneration(), collected + 2);
    EXPECT_EQ(dock.appDockLookupGeneration(), jobs + 1) << "the first snapshot's refresh folds into the second's";
    QStringList shown;
    for (const AppDockItem &item : dock.presentation().dynamicItems)
        shown.append(item.bundleIdentifier);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"org.test.editor", "org.test.photos", "org.test.viewer"}));
    // Two lookups for "png" before, then one each for "txt" and "jpg"; the cached answer for "png"
    // is used again.
    EXPECT_EQ(system->byExtension, 4);
}

// A publication that asks the dock for no refresh (cards moved, their files as they were) still moves the keys onto
// the published snapshot, so that they hold no older snapshot's cards and files beside it; the desktop is asked
// nothing more.
TEST_F(ToolDockTest, KeysFollowAPublicationThatAsksForNoRefreshAndLetTheOlderSnapshotGo)
{
    answerPicturesAndTexts();
    const QString picture = addRef("/x/a.png");
    const QString text = addRef("/x/b.txt");
    const QString moved = addCard(picture);
    addCard(text);
    auto c = openDock();
    AppDockController &dock = c->appDock();
    SnapshotPublisher &publisher = c->publisher();
    ASSERT_TRUE(dock.appDockCanvasKeys());
    // The counts after opening; moving a card twice must add nothing to them.
    const int askedByExtension = system->byExtension;
    const int askedByFile = system->byFile;
    // A reload reads the database off the GUI thread, a rebuild on it. The two reach the publisher
    // by different ways, so the keys have to follow both.
    for (const bool reloaded : {true, false}) {
        SCOPED_TRACE(reloaded ? "reloaded" : "rebuilt");
        const AppDockCanvasKeysPtr before = dock.appDockCanvasKeys();
        ASSERT_TRUE(before);
        execute("UPDATE cards SET x = x + 50 WHERE id = ?", {moved});
        if (reloaded) {
            SnapshotReloadRequest request;
            request.reason = RebuildReason::PositionOnly;
            publisher.requestReload(std::move(request));
            QDeadlineTimer deadline(10000);
            while (publisher.isReloadPending() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } else {
            publisher.rebuild(RebuildReason::PositionOnly);
        }
        settleDock(*c);
        const CanvasSnapshot &shown = publisher.snapshot();
        // Without a new serial nothing was published, and the comparisons below would hold for the
        // old snapshot.
        ASSERT_NE(shown.serial, before->serial);
        const AppDockCanvasKeysPtr keys = dock.appDockCanvasKeys();
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->publication, publisher.publicationCount());
        EXPECT_EQ(keys->serial, shown.serial);
        // Sharing is tested rather than equality: a container still held from the older snapshot
        // could be equal in content and yet keep that snapshot's memory alive.
        EXPECT_TRUE(keys->cards.isSharedWith(shown.cards));
        EXPECT_TRUE(keys->refsById.isSharedWith(shown.refsById));
        // The move changed no file, so the keys themselves stay equal while the snapshot they
        // belong to is a new one.
        EXPECT_EQ(keys->resolutionKeysByRefId, before->resolutionKeysByRefId);
        EXPECT_EQ(keys->keyOrder, before->keyOrder);
    }
    EXPECT_EQ(system->byExtension, askedByExtension);
    EXPECT_EQ(system->byFile, askedByFile);
}

// After each change the keys the dock holds are compared, table by table, with those
// canvasKeysOf() works out from the whole snapshot. However the dock brings its keys up to date,
// the result must be the same as starting over.
TEST_F(ToolDockTest, AfterEveryKindOfPublicationTheCollectedKeysAreThoseOfAWholeWalk)
{
    answerPicturesAndTexts();
    const QString first = addRef("/x/a.png");
    const QString plain = addRef("/x/README");
    const QString third = addRef("/x/c.txt");
    addCard(first);
    const QString plainCard = addCard(plain);
    addCard(third);
    // A second card on the first file: the file must still be counted once and keep the place of
    // its first card.
    addCard(first, {}, 200, 0);
    auto c = openDock();
    AppDockController &dock = c->appDock();
    SnapshotPublisher &publisher = c->publisher();

    // Waits for the publication and then for the dock, since the keys are collected on a worker
    // after the snapshot is out.
    const auto reload = [&] {
        SnapshotReloadRequest request;
        request.reason = RebuildReason::SearchSetMayChange;
        publisher.requestReload(std::move(request));
        QDeadlineTimer deadline(10000);
        while (publisher.isReloadPending() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settleDock(*c);
    };
    // The steps build on one another and run in order: a later step finds the canvas as the
    // earlier ones left it. A rename from c.txt to c2.txt keeps the key "ext:txt", while a new
    // time on README changes its key, which ends in the time.
    const struct
    {
        const char *name;
        std::function<void()> change;
        /// Nothing the keys depend on changed: the collected tables are those collected before.
        bool keysKept;
    } cases[] = {
        {"a card moved", [&] { execute("UPDATE cards SET x = 300 WHERE id = ?", {plainCard}); }, true},
        {"nothing changed", [] {}, true},
        {"merged files",
         [&] {
             addCard(addRef("/x/new.png"));
             addCard(addRef("/x/LICENSE"));
             addCard(third, {}, 400, 0);
             addCard(addRef("/x/notes.md"));
         },
         false},
        {"a file renamed to another kind",
         [&] { execute("UPDATE file_refs SET current_path = '/x/a.txt' WHERE id = ?", {first}); }, false},
        {"a file renamed within its kind",
         [&] { execute("UPDATE file_refs SET current_path = '/x/c2.txt' WHERE id = ?", {third}); }, true},
        {"a file without extension edited", [&] { execute("UPDATE file_refs SET mtime = 77 WHERE id = ?", {plain}); },
         false},
        {"a file gone", [&] { execute("UPDATE file_refs SET status = 'missing' WHERE id = ?", {third}); }, false},
        {"a file back", [&] { execute("UPDATE file_refs SET status = 'ok' WHERE id = ?", {third}); }, false},
        {"a card removed", [&] { execute("DELETE FROM cards WHERE id = ?", {plainCard}); }, false},
        {"a card on the file gone again", [&] { addCard(plain, {}, 0, 300); }, false},
    };
    // Read off the GUI thread, a snapshot names its changes; rebuilt on it, none: the keys follow both. The second
    // pass repeats the changes, most of them to the same effect.
    for (const bool named : {true, false})
    for (const auto &step : cases) {
        SCOPED_TRACE(named ? "reloaded" : "rebuilt");
        const AppDockCanvasKeysPtr before = dock.appDockCanvasKeys();
        ASSERT_TRUE(before) << step.name;
        step.change();
        if (named) {
            reload();
        } else {
            publisher.rebuild(RebuildReason::SearchSetMayChange);
            settleDock(*c);
        }
        const CanvasSnapshot &shown = publisher.snapshot();
        // Confirms that the pass takes the intended way: a reloaded snapshot carries its list of
        // changes, a rebuilt one carries none.
        ASSERT_EQ(bool(shown.recordChanges), named) << step.name;
        const AppDockCanvasKeysPtr keys = dock.appDockCanvasKeys();
        ASSERT_TRUE(keys) << step.name;
        ASSERT_EQ(keys->publication, publisher.publicationCount()) << step.name;
        // Made from the same publication and snapshot the held keys claim to describe, so a
        // difference can only lie in how the keys were brought up to date.
        const AppDockCanvasKeys whole = AppDockController::canvasKeysOf(keys->publication, shown);
        EXPECT_EQ(keys->resolutionKeysByRefId, whole.resolutionKeysByRefId) << step.name;
        EXPECT_EQ(keys->refCount, whole.refCount) << step.name;
        EXPECT_EQ(refOrderOf(*keys), refOrderOf(whole)) << step.name;
        // Each file on the canvas has one key, so the number of files and the number of entries
        // must agree.
        EXPECT_EQ(keys->refCount, keys->resolutionKeysByRefId.size()) << step.name;
        EXPECT_EQ(keys->keyOrder, whole.keyOrder) << step.name;
        EXPECT_EQ(keys->pathOfKey, whole.pathOfKey) << step.name;
        EXPECT_EQ(keys->filesByKey, whole.filesByKey) << step.name;
        EXPECT_EQ(keys->serial, shown.serial) << step.name;
        // Only the steps marked as kept are tested for sharing; for the others nothing is claimed
        // either way, since on the second pass some of them change nothing.
        if (step.keysKept)
            EXPECT_TRUE(keys->resolutionKeysByRefId.isSharedWith(before->resolutionKeysByRefId)) << step.name;
    }
}

// The keys of a canvas's files, collected whole: each file gives its key, and the files that give one key hold its one
// string (a large canvas gives a few keys for its many files, and the keys are kept while the space is open).
TEST(AppDockCanvasKeys, FilesOfOneKeyShareItsString)
{
    CanvasSnapshot canvas;
    canvas.serial = 7;
    const QStringList paths{QStringLiteral("/d/a.jpg"), QStringLiteral("/d/b.JPG"), QStringLiteral("/d/c.png"),
                            QStringLiteral("/d/readme"), QStringLiteral("/d/e.jpg")};
    // All five files get the same modification time, yet it shows only in the key of "readme", the
    // one without an extension. Each file has one card, so card order equals file order.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileRefRecord ref;
        ref.id = QStringLiteral("ref%1").arg(i);
        ref.currentPath = paths[i];
        ref.originalPath = paths[i];
        ref.mtime = 5;
        canvas.refsById.insert(ref.id, ref);
        CardRecord card;
        card.id = QStringLiteral("card%1").arg(i);
        card.fileRefId = ref.id;
        canvas.cards.append(card);
    }
    const AppDockCanvasKeys keys = AppDockController::canvasKeysOf(3, canvas);
    const QString jpg = QStringLiteral("ext:jpg");
    // Keys stand in the order in which the cards first give them: "a.jpg" brings "ext:jpg",
    // "b.JPG" adds nothing new, then come "c.png" and "readme".
    EXPECT_EQ(keys.keyOrder,
              (QStringList{jpg, QStringLiteral("ext:png"), QStringLiteral("path:/d/readme|5")}));
    EXPECT_EQ(refOrderOf(keys), (QStringList{QStringLiteral("ref0"), QStringLiteral("ref1"), QStringLiteral("ref2"),
                                          QStringLiteral("ref3"), QStringLiteral("ref4")}));
    ASSERT_EQ(keys.resolutionKeysByRefId.size(), 5);
    for (const QString &refId : {QStringLiteral("ref0"), QStringLiteral("ref1"), QStringLiteral("ref4")}) {
        SCOPED_TRACE(refId.toStdString());
        const QString key = keys.resolutionKeysByRefId.value(refId);
        EXPECT_EQ(key, jpg);
        // Equal pointers show that the entries share one character buffer. The comparison of texts
        // above would also pass for separate copies.
        EXPECT_EQ(key.constData(), keys.keyOrder.first().constData());
    }
    ASSERT_TRUE(keys.filesByKey.contains(jpg));
    EXPECT_EQ(keys.filesByKey.value(jpg).refIds,
              (QStringList{QStringLiteral("ref0"), QStringLiteral("ref1"), QStringLiteral("ref4")}));
    // Positions count over all the files and not within the key: a.jpg, b.JPG and e.jpg are the
    // first, second and fifth, so 0, 1 and 4.
    EXPECT_EQ(keys.filesByKey.value(jpg).positions, (QList<qsizetype>{0, 1, 4}));
    // Only keys made from a path appear here. A key made from an extension stands for many files
    // and has no single path.
    EXPECT_EQ(keys.pathOfKey, (QHash<QString, QString>{{QStringLiteral("path:/d/readme|5"), QStringLiteral("/d/readme")}}));
}

// A lookup that finds no application is a strike. The third seals the key, after which refreshes
// leave it alone and only timed probes ask again. The manual clock makes the intervals exact.
TEST_F(ToolDockTest, AFileWithoutExtensionIsSealedAfterThreeStrikesAndProbedWithAGrowingInterval)
{
    files(1, "");
    auto c = openDock();
    AppDockController &dock = c->appDock();
    // Looked up as the space opened and again once its pins were in: a failing file is retried by every refresh.
    EXPECT_EQ(system->byFile, 2);
    // The third strike, after the two of the opening.
    dock.refreshAppDockPresentation(false);
    settleDock(*c);
    EXPECT_EQ(system->byFile, 3);
    dock.refreshAppDockPresentation(false);
    settleDock(*c);
    EXPECT_EQ(system->byFile, 3) << "a sealed key stops at the input comparison";
    ASSERT_EQ(dock.appDockSealStateByKey().size(), 1);

    // Probes after 30, 60, 120, 240, 480 and 480 s.
    const std::vector<int> waits{30, 60, 120, 240, 480, 480};
    // Each wait is split one millisecond before its end. In the first round the count is still 3
    // after 29.999 s and becomes 4 at 30 s; after the sixth probe it is 9. The interval doubles up
    // to 480 s and then stays there.
    for (size_t i = 0; i < waits.size(); ++i) {
        clock->advance(std::chrono::seconds(waits[i]) - std::chrono::milliseconds(1));
        settleDock(*c);
        EXPECT_EQ(system->byFile, 3 + int(i)) << "early at probe " << i;
        clock->advance(std::chrono::milliseconds(1));
        settleDock(*c);
        EXPECT_EQ(system->byFile, 4 + int(i)) << "probe " << i;
    }

    // The next probe finds an application: the file is revived and its application shows.
    system->byFileAnswer = RecordingDockSystem::app("org.test.editor");
    // One more wait at that upper end; the seventh probe is the one that succeeds.
    clock->advance(std::chrono::seconds(480));
    settleDock(*c);
    EXPECT_TRUE(dock.appDockSealStateByKey().isEmpty());
    ASSERT_EQ(dock.presentation().dynamicItems.size(), 1);
    EXPECT_EQ(dock.presentation().dynamicItems[0].bundleIdentifier, "org.test.editor");
    // With no sealed key left there is nothing to probe, so no deadline may remain.
    EXPECT_FALSE(dock.appDockSealRevivalDeadline());
}

TEST_F(ToolDockTest, RemovingTheLastSealedFileCancelsTheRevival)
{
    QStringList refs;
    files(1, "", &refs);
    auto c = openDock();
    // Adds the third strike to the two of the opening, which seals the file and schedules its
    // probe.
    c->appDock().refreshAppDockPresentation(false);
    settleDock(*c);
    ASSERT_TRUE(c->appDock().appDockSealRevivalDeadline());
    // Taken while the probe is pending, for the comparison at the end.
    const int pending = clock->pendingCount();
    execute("DELETE FROM cards");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleDock(*c);
    EXPECT_TRUE(c->appDock().appDockSealStateByKey().isEmpty());
    EXPECT_FALSE(c->appDock().appDockSealRevivalDeadline());
    // The deadline being gone is not enough: the timer itself must have left the clock, or it
    // would still fire for a file the canvas no longer has.
    EXPECT_LT(clock->pendingCount(), pending);
}

// The dock holds eight pins at most. One more is refused with a hint that goes away by itself
// after 3000 ms.
TEST_F(ToolDockTest, ANinthPinShowsTheHintForThreeSecondsAndStoresNothing)
{
    storePins(8);
    system->install("org.extra.app");
    auto c = openDock();
    AppDockController &dock = c->appDock();
    ASSERT_EQ(dock.presentation().pinnedItems.size(), 8);

    AppDockItem extra;
    extra.bundleIdentifier = "org.extra.app";
    extra.displayName = "Extra";
    extra.applicationURL = RecordingDockSystem::app("org.extra.app").applicationURL;
    dock.pinAppDockApplication(extra);
    ASSERT_TRUE(dock.appDockPinLimitHint());
    EXPECT_EQ(*dock.appDockPinLimitHint(), AppDockRules::pinLimitHint());
    // Read through a store of its own, so it shows what was written and not what the dock
    // displays.
    EXPECT_EQ(SessionStore(queue).session(sessionId).pinnedApplications.size(), 8);
    // One millisecond short of the three seconds; the next step completes them.
    clock->advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(dock.appDockPinLimitHint());
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(dock.appDockPinLimitHint());

    // Re-pinning a pinned application is allowed; unpinning while the hint shows clears it at once.
    AppDockItem again = dock.presentation().pinnedItems[0];
    // Brings the hint back for the second half. Pinning an application that is pinned already
    // takes no new place and leaves the hint as it is.
    dock.pinAppDockApplication(extra);
    dock.pinAppDockApplication(again);
    EXPECT_TRUE(dock.appDockPinLimitHint());
    // Now there is room again, so the hint goes at once, without the clock being advanced. Seven
    // pins remain.
    dock.unpinAppDockApplication(again.bundleIdentifier);
    settleDock(*c);
    EXPECT_FALSE(dock.appDockPinLimitHint());
    EXPECT_EQ(dock.presentation().pinnedItems.size(), 7);
}

// The dock shows a changed list of pins at once and writes it later on a worker. The test checks
// both halves: the immediate display while the database is held, and the stored order after it is
// free.
TEST_F(ToolDockTest, PinWritesLeaveTheGuiThreadAndLandInTheirOrder)
{
    for (const char *id : {"org.pin.one", "org.pin.two"})
        system->install(QString::fromLatin1(id));
    auto c = openDock();
    AppDockController &dock = c->appDock();
    const auto itemOf = [](const QString &id) {
        AppDockItem item;
        item.bundleIdentifier = id;
        item.displayName = id.section(u'.', -1);
        item.applicationURL = RecordingDockSystem::app(id).applicationURL;
        return item;
    };
    const auto shownIds = [&dock] {
        QStringList ids;
        for (const AppDockPinnedApplication &pin : dock.effectiveAppDockPins())
            ids.append(pin.bundleIdentifier);
        return ids;
    };
    {
        // The hold covers the four changes and ends with this block. Were one of them written on
        // the GUI thread, the hold would no longer stand at the check below.
        HeldDatabase hold(queue);
        dock.pinAppDockApplication(itemOf("org.pin.one"));
        dock.pinAppDockApplications({RecordingDockSystem::app("org.pin.two").applicationURL});
        dock.unpinAppDockApplication("org.pin.one");
        dock.pinAppDockApplication(itemOf("org.pin.one"));
        EXPECT_TRUE(hold.isHeld()) << "the pins were written on the GUI thread";
        // One, then two, then one removed and added again: it comes back at the end, giving two,
        // one. Writes landing in another order would store a different list.
        EXPECT_EQ(shownIds(), (QStringList{"org.pin.two", "org.pin.one"})) << "the dock follows at once";
    }
    // Outside the block on purpose: the queued writes can finish only once the database is free
    // again.
    settleWork(*c);
    QStringList stored;
    for (const AppDockPinnedApplication &pin : SessionStore(queue).session(sessionId).pinnedApplications)
        stored.append(pin.bundleIdentifier);
    EXPECT_EQ(stored, (QStringList{"org.pin.two", "org.pin.one"})) << "written in the order asked";
    EXPECT_EQ(shownIds(), stored);
    ASSERT_EQ(dock.presentation().pinnedItems.size(), 2);
    EXPECT_EQ(dock.presentation().pinnedItems[0].bundleIdentifier, "org.pin.two");
}

// A pin is shown before its write has succeeded, so a failed write has to take it back. Otherwise
// the dock would show a pin that is gone when the space is next opened.
TEST_F(ToolDockTest, APinWhoseWriteFailsLeavesTheDockAsTheStoreHoldsIt)
{
    system->install("org.pin.one");
    auto c = openDock();
    AppDockItem item;
    item.bundleIdentifier = "org.pin.one";
    item.displayName = "one";
    item.applicationURL = RecordingDockSystem::app("org.pin.one").applicationURL;
    // The space's record refuses every change from now on.
    execute("CREATE TRIGGER refuse_pins BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END", {});
    c->appDock().pinAppDockApplication(item);
    // Shown already, although the write is still to fail.
    EXPECT_EQ(c->appDock().effectiveAppDockPins().size(), 1);
    settleWork(*c);
    // After the failure the dock is back at what the store holds, which is no pin at all.
    EXPECT_TRUE(c->appDock().effectiveAppDockPins().isEmpty());
    EXPECT_TRUE(SessionStore(queue).session(sessionId).pinnedApplications.isEmpty());
}

// Seven pins leave one free place for the three known applications in the drop.
TEST_F(ToolDockTest, DroppedApplicationsPinUpToTheLimit)
{
    storePins(7);
    for (const char *id : {"org.new.one", "org.new.two", "org.new.three"})
        system->install(QString::fromLatin1(id));
    auto c = openDock();
    const QList<QUrl> dropped{RecordingDockSystem::app("org.new.one").applicationURL,
                              QUrl::fromLocalFile("/elsewhere/stray.desktop"),
                              RecordingDockSystem::app("org.new.two").applicationURL,
                              RecordingDockSystem::app("org.new.three").applicationURL};
    // True although two of the known applications found no room: one was pinned, and the hint
    // tells of the limit.
    EXPECT_TRUE(c->appDock().pinAppDockApplications(dropped));
    EXPECT_TRUE(c->appDock().appDockPinLimitHint());
    settleWork(*c); // the pins are written on their own worker
    const auto pins = SessionStore(queue).session(sessionId).pinnedApplications;
    ASSERT_EQ(pins.size(), 8);
    // The free place goes to the first application of the drop, so the order of the dropped
    // entries decides who gets in.
    EXPECT_EQ(pins.last().bundleIdentifier, "org.new.one");
}

// Up to five files open straight away; from six on the request waits. The test also covers the
// drag that must come first, the order of the files, repeated files and a repeated confirmation.
TEST_F(ToolDockTest, FiveFilesOpenAtOnceAndSixWaitForOneConfirmation)
{
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    system->install("org.test.editor");
    QStringList refIds;
    const QList<QUrl> urls = files(6, "txt", &refIds);
    auto c = openDock();
    const std::optional<AppDockItem> item = c->appDock().item("org.test.editor");
    ASSERT_TRUE(item);

    EXPECT_FALSE(c->appDock().openAppDockFiles(urls.mid(0, 5), *item)) << "no drag is under way";
    dragOut(*c, urls.mid(0, 5));
    // Starting one past rbegin() leaves out the sixth file, so this is f4 down to f0: exactly
    // five, in another order than the cards.
    QList<QUrl> reversed(urls.rbegin() + 1, urls.rend());
    EXPECT_TRUE(c->appDock().handleAppDockItemDrop(reversed, *item));
    ASSERT_EQ(system->opens.size(), 1);
    EXPECT_EQ(system->opens[0].second, reversed) << "opened in drop order";

    dragOut(*c, urls);
    // Seven addresses, the first file given twice. The pending request below holds six files, each
    // once, in the order of the drop.
    EXPECT_TRUE(c->appDock().handleAppDockItemDrop(urls + urls.mid(0, 1), *item));
    EXPECT_EQ(system->opens.size(), 1) << "six wait";
    ASSERT_TRUE(c->appDock().pendingAppDockOpenRequest());
    EXPECT_EQ(c->appDock().pendingAppDockOpenRequest()->orderedFileRefIds, refIds);
    // A second drop is refused while the first waits, so it cannot replace the files the user is
    // being asked about.
    EXPECT_FALSE(c->appDock().handleAppDockItemDrop(urls, *item)) << "one confirmation at a time";
    c->appDock().confirmPendingAppDockOpen();
    c->appDock().confirmPendingAppDockOpen();
    ASSERT_EQ(system->opens.size(), 2) << "a confirmation clicked twice opens once";
    // The confirmed files open in the order of the request, which here is also that of the cards.
    EXPECT_EQ(system->opens[1].second, urls);
    EXPECT_FALSE(c->appDock().pendingAppDockOpenRequest());
}

// Opening files from the dock counts as a command of the space, which clears the feedback detail
// of the command before it. Each way to open is given the same leftover detail and must remove it.
TEST_F(ToolDockTest, ADockOpenIsAnImperativeCommandOfTheSpace)
{
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    system->install("org.test.editor");
    QStringList refIds;
    const QList<QUrl> urls = files(6, "txt", &refIds);
    auto c = openDock();
    const std::optional<AppDockItem> item = c->appDock().item("org.test.editor");
    ASSERT_TRUE(item);
    // A marker text: as long as it is still there, no command has been applied.
    const QString earlier = QStringLiteral("detail of an earlier command");
    // Each way files open with a dock application: a drop of cards, the file menu, a confirmed request.
    const std::function<bool()> opens[] = {
        [&] {
            dragOut(*c, urls.mid(0, 3));
            return c->appDock().handleAppDockItemDrop(urls.mid(0, 3), *item);
        },
        [&] { return c->appDock().openAppDockFileFromMenu(refIds[4], *item); },
        [&] {
            // All six files need a confirmation, so this call only puts the request up. The detail
            // must survive until the confirmation applies it.
            EXPECT_TRUE(c->appDock().openAllAppDockFilesFromMenu(*item));
            EXPECT_EQ(c->lastCommandFeedbackDetail(), earlier) << "waiting applies nothing";
            c->appDock().confirmPendingAppDockOpen();
            return !c->appDock().pendingAppDockOpenRequest();
        },
    };
    // The expected files of each way, by index: three dropped, the single file with index 4 from
    // the menu, then all six.
    const QList<QList<QUrl>> opened{urls.mid(0, 3), {urls[4]}, urls};
    for (qsizetype i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        // Put back for each way, since the one before it has cleared it.
        CoordinatorFields::setLastCommandFeedbackDetail(*c, earlier);
        EXPECT_TRUE(opens[i]());
        ASSERT_EQ(system->opens.size(), i + 1);
        EXPECT_EQ(system->opens.last().second, opened[i]);
        EXPECT_EQ(c->lastCommandFeedbackDetail(), std::nullopt) << "applied as a command, which starts afresh";
        EXPECT_FALSE(c->appDock().appDockLaunchFailure());
    }
    EXPECT_EQ(c->lastCommandMessage(), std::nullopt) << "the dock shows no feedback of its opens";
}

// The command names the application by an id that is not installed as such. The command bar has to
// find it through the same lookup as the dock, which also tries the id with ".desktop" added.
TEST_F(ToolDockTest, TheCommandBarOpensWithAnAgentApplicationAsTheDockFindsIt)
{
    // Codex is installed under its desktop entry's name only, which the dock knows it by as well.
    system->install("com.openai.codex.desktop");
    QStringList refIds;
    const QList<QUrl> urls = files(2, "txt", &refIds);
    auto c = openDock();
    Produced produced;
    produced.scope = QSet<QString>(refIds.cbegin(), refIds.cend());
    // The action carries the reference ids in card order, while the scope is an unordered set; the
    // files must open in the action's order.
    produced.result = SkillResult::imperative(
        ImperativeAction::openWithApplication(QStringLiteral("com.openai.codex"), std::nullopt, refIds));
    produced.effect = Effect::Imperative;
    EXPECT_EQ(commandController(*c).applyCommand(produced), QStringLiteral("已打开 2 个文件"));
    ASSERT_EQ(system->opens.size(), 1);
    EXPECT_EQ(system->opens[0].first, RecordingDockSystem::app("com.openai.codex.desktop").applicationURL);
    EXPECT_EQ(system->opens[0].second, urls);
}

// One file is well below the limit of five, so the waiting here comes from the kind of file alone:
// a shell script could be run by the program that opens it.
TEST_F(ToolDockTest, AFileTheDesktopWouldRunWaitsForTheConfirmationWhateverTheCount)
{
    system->byExtensionAnswer.insert("sh", RecordingDockSystem::app("org.test.editor"));
    system->install("org.test.editor");
    const QList<QUrl> urls = files(1, "sh");
    auto c = openDock();
    const std::optional<AppDockItem> item = c->appDock().item("org.test.editor");
    ASSERT_TRUE(item);
    // True means that the request was taken on; as with six files, nothing has been opened yet.
    EXPECT_TRUE(c->appDock().openAllAppDockFilesFromMenu(*item));
    EXPECT_TRUE(system->opens.isEmpty());
    EXPECT_TRUE(c->appDock().pendingAppDockOpenRequest());
}

// Tests the notice for a failed start: raised by each way of starting an application, shown for a
// fixed time, and not raised for a success or for an application that is missing.
TEST_F(ToolDockTest, AnApplicationThatDidNotStartIsToldForSixSeconds)
{
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    system->install("org.test.editor");
    const QList<QUrl> urls = files(2, "txt");
    auto c = openDock();
    AppDockController &dock = c->appDock();
    const std::optional<AppDockItem> item = dock.item("org.test.editor");
    ASSERT_TRUE(item);
    EXPECT_TRUE(dock.activateAppDockApplication(*item));
    EXPECT_FALSE(dock.appDockLaunchFailure()) << "a start that went well tells nothing";

    // Set after one good start, so the same item is seen both without and with the failure.
    system->failsToStart = true;
    const QString notice = AppDockRules::launchFailure(item->displayName);
    // Each way a dock application starts: a click, a drop of cards, the file menu.
    const std::function<bool()> starts[] = {
        [&] { return dock.activateAppDockApplication(*item); },
        [&] {
            dragOut(*c, urls);
            return dock.handleAppDockItemDrop(urls, *item);
        },
        [&] { return dock.openAllAppDockFilesFromMenu(*item); },
    };
    // Each round lets its notice run out before the next begins, so a notice seen in a round was
    // raised by that round's own start.
    for (const auto &start : starts) {
        EXPECT_FALSE(start());
        ASSERT_TRUE(dock.appDockLaunchFailure());
        EXPECT_EQ(*dock.appDockLaunchFailure(), notice);
        // The limit is taken from the rules: the notice stands one millisecond before it and is
        // gone when it is reached.
        clock->advance(std::chrono::milliseconds(AppDockRules::launchFailureMilliseconds - 1));
        EXPECT_TRUE(dock.appDockLaunchFailure());
        clock->advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(dock.appDockLaunchFailure());
    }
    // A missing application is not started at all: nothing is told.
    system->installed.remove("org.test.editor");
    EXPECT_FALSE(dock.activateAppDockApplication(*item));
    EXPECT_FALSE(dock.appDockLaunchFailure());
}

// A desktop where no agent's application is installed.
class NoAgentApplications final : public AgentDockApplicationFinder
{
public:
    std::optional<QString> installedApplication(AgentDockClient, const QString &) const override
    {
        return std::nullopt;
    }
};

// Files whose default application belongs to an agent must not bring that application into the
// dock's dynamic part, even where no agent application is found installed.
TEST_F(ToolDockTest, FilesOpenedByAnAgentsApplicationLeaveOnlyTheOtherApplicationsInTheDock)
{
    Preferences preferences(work.filePath(QStringLiteral("prefs.conf")));
    // The preferences lie in the test's own folder, so the agents' state neither reads nor changes
    // the user's settings.
    auto agents = std::make_shared<AgentDockState>(preferences, std::make_shared<NoAgentApplications>());
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    // Of the eight files made below, the three "md" and two "log" files go to agents'
    // applications; two texts and one picture are left for the dock.
    system->byExtensionAnswer.insert("md", RecordingDockSystem::app("com.openai.codex"));
    system->byExtensionAnswer.insert("png", RecordingDockSystem::app("org.test.viewer"));
    system->byExtensionAnswer.insert("log", RecordingDockSystem::app("com.anthropic.claudefordesktop"));
    files(2, "txt");
    files(3, "md");
    files(1, "png");
    files(2, "log");

    // Opened by hand rather than through openDock(), because the agents' state has to be among the
    // services when the coordinator is created.
    SessionCoordinator::Services services;
    services.clock = clock;
    services.appDockSystem = system;
    services.agentDockState = agents;
    auto c = SessionCoordinator::create(queue, sessionId, at(0), services);
    QDeadlineTimer loaded(10000);
    while (!c->appDock().hasLoadedStoredAppDockPins() && !loaded.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    settleDock(*c);
    c->appDock().refreshAppDockPresentation(true);
    settleDock(*c);

    QStringList shown;
    for (const AppDockItem &item : c->appDock().presentation().dynamicItems)
        shown.append(item.bundleIdentifier + QStringLiteral(" %1").arg(item.fileCount));
    // Not sorted first, so this also fixes the order of the items: the editor with its two files
    // before the viewer with its one.
    EXPECT_EQ(shown, QStringList({"org.test.editor 2", "org.test.viewer 1"}));
}

// The application is shown as the files' default, but it takes no files. Each way to hand it some
// must answer that nothing was done: the drop, the entries of the file menu and the menu's command
// for all files.
TEST_F(ToolDockTest, TheClassicChatApplicationOpensNothing)
{
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("com.openai.chat"));
    system->install("com.openai.chat");
    const QList<QUrl> urls = files(2, "txt");
    auto c = openDock();
    const std::optional<AppDockItem> item = c->appDock().item("com.openai.chat");
    // The item must be there, or the refusals below would say nothing about this application.
    ASSERT_TRUE(item);
    dragOut(*c, urls);
    EXPECT_FALSE(c->appDock().handleAppDockItemDrop(urls, *item));
    EXPECT_TRUE(c->appDock().appDockMenuFileEntries(*item).isEmpty());
    EXPECT_FALSE(c->appDock().openAllAppDockFilesFromMenu(*item));
    EXPECT_TRUE(system->opens.isEmpty());
}

// The drop zone depends on the dock having items; an empty dock shows a placeholder instead, and
// only while an application is being dragged over from outside.
TEST_F(ToolDockTest, DropZoneAndPlaceholder)
{
    auto c = openDock();
    c->appDock().reportAppDockStageWidth(400);
    // Zero although a stage width of 400 was reported: without items that width is not used.
    EXPECT_EQ(c->appDock().appDockDropZoneWidth(1000), 0) << "an empty dock keeps no drop zone";
    c->viewRequests().reportExternalAppDragTargeting(true);
    EXPECT_TRUE(c->appDock().showsAppDockDropPlaceholder());

    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    files(1, "txt");
    c->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settleDock(*c);
    ASSERT_FALSE(c->appDock().presentation().isEmpty());
    // The external drag is still on, so it is the first item alone that removes the placeholder.
    EXPECT_FALSE(c->appDock().showsAppDockDropPlaceholder());
    // The reported 400 plus 28 give 428, which fits into 1000. In the next line only 420 are
    // available, and the zone is cut to that.
    EXPECT_EQ(c->appDock().appDockDropZoneWidth(1000), 428);
    EXPECT_EQ(c->appDock().appDockDropZoneWidth(420), 420);
}

// The agent hand-off -----------------------------------------------------------------------------------------------

class AgentHandoffTest : public ToolDockTest
{
protected:
    void SetUp() override
    {
        ToolDockTest::SetUp();
        // Installed as well as pinned: the pin puts the agent's item into the dock, the
        // installation lets a hand-off find the application. Both happen before a test opens the
        // dock.
        system->install("com.openai.codex");
        SessionStore(queue).pinApplication({"com.openai.codex", "Codex", "/apps/com.openai.codex.desktop"}, sessionId);
    }
    // Dereferences the item without a check, so the dock must be open and settled and the
    // application still pinned when this is called.
    AppDockItem codex(SessionCoordinator &c) { return *c.appDock().item("com.openai.codex"); }
};

// Follows one hand-off from the group's drag to the draft and its cancelling. The drop itself
// brings no files: the group remembered at the start of the drag decides what the draft holds.
TEST_F(AgentHandoffTest, AGroupDraggedToTheAgentBecomesOneDraft)
{
    const QString group = addGroup();
    QString ref;
    fileCard(work, "notes.txt", group, &ref);
    execute("INSERT INTO understanding (file_ref_id, note) VALUES (?, ?)", {ref, QStringLiteral("read first")});
    auto c = openDock();
    ASSERT_TRUE(c->appDock().item("com.openai.codex"));
    EXPECT_TRUE(c->agentHandoff().allowsAgentContextGroupDrop());

    c->agentHandoff().didBeginDraggingOutGroup(group);
    EXPECT_FALSE(c->agentHandoff().canAcceptAgentContextDrop(codex(*c))) << "the drag is still inside the canvas";
    c->viewRequests().canvasViewDidChangeDraggingOut(true);
    EXPECT_TRUE(c->agentHandoff().canAcceptAgentContextDrop(codex(*c)));
    // The list of files is empty because the dragged group stands for them. The drop only starts
    // the request; the draft follows once the notes are read.
    EXPECT_TRUE(c->appDock().handleAppDockItemDrop({}, codex(*c)));
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    const auto &draft = c->agentHandoff().pendingAgentContextDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->client, AgentContextClient::Codex);
    ASSERT_EQ(draft->files.size(), 1);
    EXPECT_EQ(draft->files[0].reference.id, ref);
    EXPECT_EQ(draft->files[0].note, QStringLiteral("read first"));
    EXPECT_FALSE(c->agentHandoff().agentContextError());

    // A copy, because `draft` refers to the live value, which a wrongly accepted second request
    // would change along with it.
    const AgentContextDraft first = *draft;
    EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, codex(*c))) << "one at a time";
    EXPECT_EQ(*c->agentHandoff().pendingAgentContextDraft(), first);

    // The end of the drag forgets the group but not the draft, which stays until it is cancelled.
    c->viewRequests().canvasViewDidChangeDraggingOut(false);
    EXPECT_FALSE(c->agentHandoff().agentContextDragGroupID());
    c->agentHandoff().cancelAgentContext();
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
}

// Holding the database while a hand-off is requested shows that the request returns without
// reading it. Until the reading is done there is a request in flight but no draft.
TEST_F(AgentHandoffTest, TheNotesAndTheSpaceNameAreReadOffTheGuiThread)
{
    const QString group = addGroup();
    QString ref;
    fileCard(work, "notes.txt", group, &ref);
    execute("INSERT INTO understanding (file_ref_id, note) VALUES (?, ?)", {ref, QStringLiteral("read first")});
    const QString spaceName = SessionStore(queue).session(sessionId).name;
    auto c = openDock();
    {
        HeldDatabase hold(queue);
        ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, codex(*c)));
        // Still held after the call, so the request did not need the database before it returned.
        EXPECT_TRUE(hold.isHeld()) << "the store was read on the GUI thread";
        EXPECT_TRUE(c->agentHandoff().agentContextRequestInFlight());
        EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
        EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, codex(*c)))
            << "one at a time, also while the first is on its way";
    }
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    const auto &draft = c->agentHandoff().pendingAgentContextDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->spaceName, spaceName);
    ASSERT_EQ(draft->files.size(), 1);
    EXPECT_EQ(draft->files[0].note, QStringLiteral("read first"));

    // Closed while its notes are read: it never lands, and the next request goes through.
    c->agentHandoff().cancelAgentContext();
    {
        HeldDatabase hold(queue);
        ASSERT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, codex(*c)));
        // Cancelled while the database is held, so the reading cannot have finished: this is the
        // case where an answer arrives for a request that no longer stands.
        c->agentHandoff().cancelAgentContext();
    }
    // Gives the abandoned reading time to end. Only then does the missing draft prove that its
    // result was dropped and was not merely late.
    settleWork(*c);
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
    EXPECT_FALSE(c->agentHandoff().agentContextRequestInFlight());
    EXPECT_TRUE(c->agentHandoff().requestAgentContext({}, group, std::nullopt, codex(*c)));
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    EXPECT_TRUE(c->agentHandoff().pendingAgentContextDraft());
}

// The remembered group must give way to the cards of the next drag. If it stayed, the draft would
// hold "member.txt" instead of the dropped file.
TEST_F(AgentHandoffTest, ACardDragAfterAGroupDragThatStayedInsideTakesTheCards)
{
    const QString group = addGroup();
    fileCard(work, "member.txt", group);
    QString card;
    const QUrl loose = QUrl::fromLocalFile(fileCard(work, "loose.txt", std::nullopt, nullptr, &card));
    auto c = openDock();
    // The group's drag never left the canvas, so it never ended a drag-out.
    c->agentHandoff().didBeginDraggingOutGroup(group);
    // This call replaces the group as the source of the hand-off; it comes before the cards leave
    // the canvas.
    c->agentHandoff().didBeginAgentContextDragCards({card});
    dragOut(*c, {loose});
    ASSERT_TRUE(c->appDock().handleAppDockItemDrop({loose}, codex(*c)));
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    const auto &draft = c->agentHandoff().pendingAgentContextDraft();
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->files.size(), 1);
    EXPECT_EQ(draft->files[0].reference.currentPath, loose.toLocalFile());
}

// A failure of the capture is kept as state for the window to show, and it has to disappear with
// the next request that is accepted.
TEST_F(AgentHandoffTest, AFailedCaptureIsPublishedAndTheNextSuccessClearsIt)
{
    const QString group = addGroup();
    QString card;
    fileCard(work, "a.txt", std::nullopt, nullptr, &card);
    auto c = openDock();
    // An empty list is not the same as no list: it says that cards were asked for and none was
    // chosen, which is the EmptySelection failure.
    EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, std::nullopt, QStringList{}, codex(*c)));
    ASSERT_TRUE(c->agentHandoff().agentContextError());
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());
    try {
        // The error is kept as an exception pointer, so it must be thrown again to learn its type
        // and case. An exception of another type would leave the block uncaught and fail the test.
        std::rethrow_exception(c->agentHandoff().agentContextError()->error);
    } catch (const AgentContextFailure &failure) {
        EXPECT_EQ(failure.failureCase(), AgentContextFailure::Case::EmptySelection);
    }
    EXPECT_TRUE(c->agentHandoff().requestAgentContext({}, std::nullopt, QStringList{card}, codex(*c)));
    // Cleared as soon as the request is accepted, before the draft has landed.
    EXPECT_FALSE(c->agentHandoff().agentContextError());
    ASSERT_TRUE(awaitAgentContextDraft(*c));
    EXPECT_TRUE(c->agentHandoff().pendingAgentContextDraft());
    (void)group;
}

// Some requests are refused without a word, because a precondition is not met rather than because
// the capture failed. These must leave both the error and the draft empty.
TEST_F(AgentHandoffTest, SilentRefusals)
{
    system->byExtensionAnswer.insert("txt", RecordingDockSystem::app("org.test.editor"));
    system->install("org.test.editor");
    QString card;
    fileCard(work, "a.txt", std::nullopt, nullptr, &card);
    auto c = openDock();
    // Taken while the application is still installed; it is used below after the installation is
    // gone.
    const AppDockItem item = codex(*c);
    const AppDockItem editor = *c->appDock().item("org.test.editor");
    // An ordinary editor is no agent, so a valid card does not help.
    EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, std::nullopt, QStringList{card}, editor));
    // Now the item is an agent's but its application cannot be found, which is refused in the same
    // silent way.
    system->installed.remove("com.openai.codex");
    EXPECT_FALSE(c->agentHandoff().requestAgentContext({}, std::nullopt, QStringList{card}, item));
    EXPECT_FALSE(c->agentHandoff().agentContextError()) << "unmet preconditions publish no error";
    EXPECT_FALSE(c->agentHandoff().pendingAgentContextDraft());

    c->selection().selectSpatialGroups({"g1", "g2"});
    EXPECT_FALSE(c->agentHandoff().canPrepareSelectedAgentContext());
}

} // namespace
} // namespace zelvo::test
