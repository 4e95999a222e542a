// The application model: launch restore, navigation generations, deferral while the open space places, and the
// space operations with their failures.

#include "app/shell/app_model.h"
#include "app/shell/launch_model.h"
#include "app/window/space_editor_draft.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/heap_trimmer.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/plan_record.h"
#include "kit/launcher/session_launcher.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/pool_drain.h"
#include "tests/support/off_gui_thread.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/statements_by_thread.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <thread>

namespace zelvo {
namespace {

const QDateTime kNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

class AppModelTest : public ::testing::Test
{
protected:
    AppModelTest()
        : m_db(DatabaseManager::makeInMemoryQueue())
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
    }

    // The model and the coordinators it opened go with deleteLater; workers still reading a canvas finish first, so
    // nothing of a test outlives it half-released.
    void TearDown() override
    {
        m_model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            test::drainPoolsServingEvents();
            test::drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QString space(const QString &name, int minutes = 0)
    {
        return SessionStore(m_db).createSession(name, {}, kNow.addSecs(minutes * 60)).id;
    }
    /// A space over a folder of `files` files, one card each.
    QString spaceWithCards(const QString &name, int files)
    {
        const QString folder = m_dir.makeDir(name);
        for (int i = 0; i < files; ++i)
            m_dir.writeFile(name + QStringLiteral("/f%1.txt").arg(i), "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, kNow);
    }
    SessionRecord::Status status(const QString &id) { return SessionStore(m_db).session(id).status; }
    QString openId() const
    {
        return m_model && m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString();
    }

    /// The model; coordinators it makes are remembered, and `placingOnOpen` makes the next one of that space
    /// start placing as soon as it is made.
    std::shared_ptr<AppModel> makeModel(bool launch = false)
    {
        AppModel::Services services;
        services.makeCoordinator = [this](const std::shared_ptr<DatabaseQueue> &db, const QString &id,
                                          const QDateTime &at, std::optional<PreparedWorkspaceCanvas> prepared) {
            m_preparedCurrent.append(prepared && prepared->isCurrent(db, id));
            auto made = SessionCoordinator::create(db, id, at, {}, std::move(prepared));
            m_openedWith.append(made->publisher().snapshot());
            if (m_placingOnOpen == id) {
                made->editGate().beginIngestPlacement();
                m_placingOnOpen.reset();
            }
            m_opened.append(id);
            return made;
        };
        services.createSpace = [this](const std::shared_ptr<DatabaseQueue> &db, const QString &folder,
                                      const QDateTime &at) {
            m_created.append(folder);
            return SessionLauncher::createSessionWithFiles(db, folder, at);
        };
        services.afterCanvasReadAhead = [this](const QString &id) {
            if (m_afterCanvasReadAhead)
                m_afterCanvasReadAhead(id);
        };
        services.afterSpaceListReadAhead = [this] {
            if (m_afterSpaceListReadAhead)
                m_afterSpaceListReadAhead();
        };
        services.clock = m_clock;
        services.trimHeap = [this] { ++m_heapTrims; };
        services.largeSpaceCards = m_largeSpaceCards;
        m_model = launch ? makeLaunchModel(m_db, m_prefs, services) : AppModel::create(m_db, m_prefs, services);
        return m_model;
    }

    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    std::shared_ptr<AppModel> m_model;
    std::optional<QString> m_placingOnOpen;
    /// The model's clock; none: the system's.
    std::shared_ptr<ManualClock> m_clock;
    /// Trims of the heap the model asked for, made on a worker.
    std::atomic<int> m_heapTrims{0};
    /// From how many cards an opened space counts as large for the model; none: the model's own count.
    std::optional<qsizetype> m_largeSpaceCards;
    QStringList m_opened;
    QStringList m_created;
    /// For each coordinator made: whether it was handed a canvas read ahead that is still current.
    QList<bool> m_preparedCurrent;
    /// For each coordinator made: the snapshot it had as it was made, before anything ran on the event loop.
    QList<CanvasSnapshot> m_openedWith;
    /// Runs on the worker after each read of a large space's canvas ahead of its opening; set before the model.
    std::function<void(const QString &)> m_afterCanvasReadAhead;
    /// Runs on the worker after each read of the space list ahead; set before the model.
    std::function<void()> m_afterSpaceListReadAhead;
};

// Launch ----------------------------------------------------------------------------------------------------------

TEST_F(AppModelTest, LaunchRestoreHonoursThePreference)
{
    struct Case
    {
        const char *name;
        std::optional<bool> restore;
        bool lastIsB;
        bool archiveB;
        const char *expected; // "A", "B" or "" for no space
    };
    const Case cases[] = {
        {"absent preference restores", std::nullopt, true, false, "B"},
        {"on restores", true, true, false, "B"},
        {"off opens nothing", false, true, false, ""},
        {"archived last space falls back to the newest active one", std::nullopt, true, true, "A"},
        {"no last space opens the newest active one", std::nullopt, false, false, "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_db = DatabaseManager::makeInMemoryQueue();
        for (const QString &key : m_prefs.keys())
            m_prefs.remove(key);
        const QString a = space(QStringLiteral("A"), 2);
        const QString b = space(QStringLiteral("B"), 1);
        if (c.archiveB)
            SessionStore(m_db).archive(b, kNow);
        if (c.restore)
            m_prefs.setValue(QString::fromLatin1(AppModel::restoreLastWorkspaceKey), *c.restore);
        if (c.lastIsB)
            m_prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), b);
        m_opened.clear();
        makeModel(true);
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(openId(), expected == u"A" ? a : expected == u"B" ? b : QString());
        EXPECT_LE(m_opened.size(), 1);
    }
}

// A large last space is read off the GUI thread at launch: nothing is open at first, the model says which space is
// being opened, and once read the space opens and the sign goes. A small one opens at once, with no sign.
TEST_F(AppModelTest, LaunchReadsALargeLastSpaceOffTheGuiThreadAndSaysSoMeanwhile)
{
    const QString small = spaceWithCards(QStringLiteral("small"), int(AppModel::synchronousOpenLimit));
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    m_prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), small);
    makeModel(true);
    EXPECT_EQ(openId(), small);
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);

    m_model.reset();
    test::drainEvents();
    m_prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), large);
    makeModel(true);
    EXPECT_EQ(m_model->coordinator(), nullptr);
    EXPECT_EQ(m_model->openingWorkspaceID(), large);
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);
    EXPECT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), AppModel::synchronousOpenLimit + 1);
}

// A write that lands after a large space was read off the GUI thread makes that read stale; the space is read again
// on the worker, so the opening never reads it on the GUI thread, and it opens with the written state.
TEST_F(AppModelTest, AWriteRacingALargeOpeningIsReadAgainOffTheGuiThread)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    makeModel();
    m_model->navigateToWorkspace(large);
    ASSERT_EQ(m_model->openingWorkspaceID(), large);
    // The worker's read ends before the GUI thread hears of it; a write then makes it stale.
    NamedPools::drain();
    SessionStore(m_db).setName(large, QStringLiteral("改过的名字"));
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    EXPECT_EQ(m_preparedCurrent, QList<bool>{true});
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);
    EXPECT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), AppModel::synchronousOpenLimit + 1);
}

// A write lands after every read of a large space on the worker, so no read is ever current when the GUI thread takes
// it. The space still opens with the last read (never a load of its own on the GUI thread, which would show every
// write), and a reload on the worker then brings it up to date.
TEST_F(AppModelTest, WritesThatKeepRacingALargeOpeningNeverBringTheReadToTheGuiThread)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    std::atomic<int> writes{0};
    m_afterCanvasReadAhead = [&](const QString &id) {
        // Every card moves one step right: the position a snapshot shows tells how many writes it saw.
        m_db->write([&](Database &db) {
            db.execute(QStringLiteral("UPDATE cards SET x = x + 1 WHERE session_id = ?"), {id});
        });
        ++writes;
    };
    const double startX = m_db->read([&](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT MIN(x) AS x FROM cards WHERE session_id = ?"), {large})->real(u"x");
    });
    auto leftmost = [](const CanvasSnapshot &snapshot) {
        double x = std::numeric_limits<double>::max();
        for (const CardRecord &card : snapshot.cards)
            x = std::min(x, card.x);
        return x;
    };
    makeModel();
    m_model->navigateToWorkspace(large);
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    EXPECT_EQ(writes.load(), AppModel::browseReadAttempts);
    EXPECT_EQ(m_preparedCurrent, QList<bool>{false});
    ASSERT_EQ(m_openedWith.size(), 1);
    // Opened with the last read, which saw every write but the one after it.
    EXPECT_EQ(leftmost(m_openedWith.front()), startX + AppModel::browseReadAttempts - 1);
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);
    // The reload on the worker brings the last write in and marks the snapshot current again.
    const SnapshotPublisher &publisher = m_model->coordinator()->publisher();
    ASSERT_TRUE(test::spinUntil([&] { return publisher.snapshotStamp().has_value(); }));
    EXPECT_EQ(leftmost(publisher.snapshot()), startX + AppModel::browseReadAttempts);
    EXPECT_EQ(publisher.snapshot().cards.size(), AppModel::synchronousOpenLimit + 1);
    EXPECT_EQ(writes.load(), AppModel::browseReadAttempts);
}

TEST_F(AppModelTest, AnOpeningThatIsOvertakenOrCancelledLeavesNoSign)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    const QString small = spaceWithCards(QStringLiteral("small"), 1);
    makeModel();
    m_model->navigateToWorkspace(large);
    EXPECT_EQ(m_model->openingWorkspaceID(), large);
    m_model->navigateToWorkspace(small);
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);

    m_model->navigateToWorkspace(large);
    EXPECT_EQ(m_model->openingWorkspaceID(), large);
    m_model->cancelPendingWorkspaceBrowse();
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);
    test::drainEvents();
    test::drainPoolsServingEvents();
    test::drainEvents();
    EXPECT_EQ(openId(), small);
    EXPECT_EQ(m_model->openingWorkspaceID(), std::nullopt);
}

TEST_F(AppModelTest, LaunchWithoutSpacesOpensNothing)
{
    makeModel(true);
    EXPECT_EQ(m_model->coordinator(), nullptr);
    EXPECT_TRUE(m_model->workspaceSummaries().empty());
}

TEST_F(AppModelTest, LaunchReadsTheShelfSwitch)
{
    m_prefs.setValue(QString::fromLatin1(AppModel::shelfEnabledKey), true);
    EXPECT_TRUE(makeModel(true)->shelfFeatureEnabled());
}

// Navigation ------------------------------------------------------------------------------------------------------

TEST_F(AppModelTest, BrowsingAThenBLeavesBActiveWhenAIsPreparedAfterwards)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    const QString small = spaceWithCards(QStringLiteral("small"), int(AppModel::synchronousOpenLimit));
    makeModel();

    m_model->navigateToWorkspace(large);
    EXPECT_TRUE(m_model->isBrowsing()); // prepared off the GUI thread; nothing open yet
    EXPECT_EQ(m_model->coordinator(), nullptr);
    m_model->navigateToWorkspace(small); // at the limit: opens at once
    EXPECT_EQ(openId(), small);

    // The preparation of the first space ends later and is dropped.
    test::drainEvents();
    ASSERT_TRUE(test::spinUntil([&] { return !m_model->isBrowsing(); }));
    test::drainPoolsServingEvents();
    test::drainEvents();
    EXPECT_EQ(openId(), small);
    EXPECT_EQ(m_opened, QStringList{small});
    EXPECT_EQ(m_prefs.stringValue(QString::fromLatin1(AppModel::lastOpenedKey)), small);
}

TEST_F(AppModelTest, BrowsingALargeSpaceOpensItWithItsPreparedCanvas)
{
    const QString small = spaceWithCards(QStringLiteral("small"), 1);
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    makeModel();
    m_model->navigateToWorkspace(small);
    m_model->navigateToWorkspace(large);
    EXPECT_EQ(openId(), small); // the old space stays on screen while the new one is prepared
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    EXPECT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), AppModel::synchronousOpenLimit + 1);
}

// The stored viewport is read with a large space's canvas: the view that attaches is put back there, and merges place
// under it, without a read on the GUI thread.
TEST_F(AppModelTest, ALargeSpaceOpensKnowingItsStoredViewport)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    SessionStore(m_db).setCanvasViewport(large, QStringLiteral(R"({"x": -40, "y": 10, "scale": 0.5})"));
    makeModel();
    m_model->navigateToWorkspace(large);
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    test::StatementsByThread statements(m_db, {QStringLiteral("sessions")});
    EXPECT_EQ(m_model->coordinator()->viewLink().storedViewport(), (CanvasViewport{-40, 10, 0.5}));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
}

// The name of a large space is read with its canvas: the window titles it without a read on the GUI thread, which
// would wait for the database while a worker reads the space again. A rename is shown as before.
TEST_F(AppModelTest, ALargeSpaceOpensKnowingItsName)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    makeModel();
    m_model->navigateToWorkspace(large);
    ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
    const QString stored = SessionStore(m_db).session(large).name;
    test::StatementsByThread statements(m_db, {QStringLiteral("sessions")});
    EXPECT_EQ(SpaceParts(m_model->coordinator()).spaceName(), stored);
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
}

TEST_F(AppModelTest, TheSpaceListIsReadWithALargeSpaceAndTakenOnlyWhileNothingWasWrittenSince)
{
    const QString small = spaceWithCards(QStringLiteral("small"), 1);
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    auto names = [this] {
        QStringList listed;
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries())
            listed.append(summary.name + QStringLiteral(":") + QString::number(summary.count));
        listed.sort();
        return listed;
    };
    const QString largeName = QStringLiteral("large:%1").arg(AppModel::synchronousOpenLimit + 1);

    for (const bool writeBeforeReading : {false, true}) {
        SCOPED_TRACE(writeBeforeReading ? "written after the read ahead" : "nothing written");
        // Behind the model's back, once, right after the list was read ahead: only the stamp tells.
        std::atomic<bool> renameAfterRead{writeBeforeReading};
        m_afterSpaceListReadAhead = [&] {
            if (renameAfterRead.exchange(false))
                SessionStore(m_db).setName(small, QStringLiteral("renamed"));
        };
        makeModel();
        m_model->navigateToWorkspace(large);
        // The list is read on a worker with the space: meanwhile the last list (none yet) stands in.
        EXPECT_TRUE(m_model->workspaceSummaries().empty());
        const qint64 revision = m_model->summariesRevision();
        ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
        EXPECT_GT(m_model->summariesRevision(), revision);
        if (!writeBeforeReading) {
            // Taken as read (or read again on a worker after the opened space's own background writes).
            const QStringList both{largeName, QStringLiteral("small:1")};
            EXPECT_TRUE(test::spinUntil([&] { return names() == both; })) << names().join(' ').toStdString();
        } else {
            // The opening checks the stamp of the list read before the write on a worker, and reads it again there.
            const QStringList renamed{largeName, QStringLiteral("renamed:1")};
            EXPECT_TRUE(test::spinUntil([&] { return names() == renamed; })) << names().join(' ').toStdString();
        }
        TearDown();
        m_afterSpaceListReadAhead = nullptr;
        if (writeBeforeReading)
            SessionStore(m_db).setName(small, QStringLiteral("small"));
    }
}

TEST_F(AppModelTest, SwitchingSpacesReadsAChangedSpaceListOffTheGuiThread)
{
    const QString a = space(QStringLiteral("A"), 1);
    const QString b = space(QStringLiteral("B"), 2);
    auto names = [this] {
        QStringList listed;
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries())
            listed.append(summary.name);
        listed.sort();
        return listed;
    };
    makeModel();
    m_model->openWorkspace(a);
    const QStringList before{QStringLiteral("A"), QStringLiteral("B")};
    ASSERT_TRUE(test::spinUntil([&] { return names() == before; }));

    SessionStore(m_db).setName(a, QStringLiteral("renamed")); // behind the model's back: only the stamp tells
    const qint64 revision = m_model->summariesRevision();
    m_model->navigateToWorkspace(b);
    ASSERT_EQ(openId(), b);
    // The switch leaves the list to a worker: the last list answers at once, the new one follows with a new revision.
    EXPECT_EQ(names(), before);
    const QStringList after{QStringLiteral("B"), QStringLiteral("renamed")};
    EXPECT_TRUE(test::spinUntil([&] { return names() == after; })) << names().join(' ').toStdString();
    EXPECT_GT(m_model->summariesRevision(), revision + 1);

    // Nothing written since: switching back keeps the list as it is.
    m_model->navigateToWorkspace(a);
    ASSERT_EQ(openId(), a);
    EXPECT_EQ(names(), after);
}

// A read of the space list ahead is held back on its worker while the list changes: asking for more reads meanwhile
// starts none (one read at a time, so none can finish before an older one), and the held read, finishing last, never
// replaces a newer list, whether one was handed out meanwhile or not. The list keeps the store's order.
TEST_F(AppModelTest, AnOlderSpaceListReadFinishingLateNeverReplacesANewerList)
{
    const QString a = space(QStringLiteral("A"), 1);
    const QString b = space(QStringLiteral("B"), 2);
    const QString c = space(QStringLiteral("C"), 3);
    const auto listed = [this] {
        QStringList names;
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries())
            names.append(summary.name);
        return names;
    };
    const auto storeOrder = [this] {
        QStringList names;
        for (const SessionRecord &session : SessionStore(m_db).listSessions())
            names.append(session.name);
        return names;
    };
    // Newest spaces first while none has a place of its own in the list.
    const QStringList newest{QStringLiteral("C"), QStringLiteral("B2"), QStringLiteral("A")};

    for (const bool newerHandedOut : {true, false}) {
        SCOPED_TRACE(newerHandedOut ? "a newer list handed out meanwhile" : "nothing newer held");
        QSemaphore held;
        QSemaphore release;
        std::atomic<int> reads{0};
        m_afterSpaceListReadAhead = [&] {
            if (reads++ == 0) {
                held.release();
                release.acquire();
            }
        };
        makeModel();
        m_model->navigateToWorkspace(a);
        ASSERT_TRUE(test::spinUntil([&] { return held.tryAcquire(); }));

        // While the first read is held: the list changes, and whatever would read it ahead again waits for it.
        ASSERT_TRUE(QCoro::waitFor(m_model->renameWorkspace(b, QStringLiteral("B2"))));
        m_model->navigateToWorkspace(b);
        m_model->navigateToWorkspace(a);
        (void)m_model->workspaceSummaries();
        test::drainEvents();
        EXPECT_EQ(reads.load(), 1);
        if (newerHandedOut) {
            // A caller that needs the list now reads the newest one.
            const std::vector<WorkspaceSummary> now = m_model->currentWorkspaceSummaries();
            ASSERT_EQ(now.size(), 3u);
            EXPECT_EQ(listed(), newest);
        }

        // The held read (of the list before the rename) finishes last and is never taken: either the newer list
        // stays, or the list is read once more.
        release.release();
        ASSERT_TRUE(test::spinUntil([&] { return !m_model->isReadingSummaries(); }));
        EXPECT_TRUE(test::spinUntil([&] { return listed() == newest; })) << listed().join(' ').toStdString();
        test::drainPoolsServingEvents();
        test::drainEvents();
        EXPECT_EQ(listed(), newest);
        EXPECT_EQ(listed(), storeOrder());
        if (!newerHandedOut)
            EXPECT_GE(reads.load(), 2);

        if (newerHandedOut) {
            // A space moved in the list: the list read again follows the store's order.
            ASSERT_TRUE(test::waitForTask(m_model->moveWorkspace(c, a, AppModel::ListPlacement::After)));
            EXPECT_TRUE(test::spinUntil([&] { return listed() == storeOrder(); })) << listed().join(' ').toStdString();
            EXPECT_EQ(listed().last(), QStringLiteral("C"));
            m_db->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM session_list_order")); });
        }
        TearDown();
        m_afterSpaceListReadAhead = nullptr;
        SessionStore(m_db).setName(b, QStringLiteral("B"));
    }
}

TEST_F(AppModelTest, BrowsingTheOpenSpaceMakesNoCoordinator)
{
    const QString a = space(QStringLiteral("A"));
    makeModel();
    m_model->navigateToWorkspace(a);
    const auto first = m_model->coordinator();
    m_model->navigateToWorkspace(a);
    EXPECT_EQ(m_model->coordinator(), first);
    EXPECT_EQ(m_opened.size(), 1);
}

// The frees of a space left (its canvas, its coordinator) are handed back to the system a while later, once for a
// burst of switches; opening the first space frees nothing and asks for nothing.
TEST_F(AppModelTest, LeavingSpacesAsksForOneHeapTrimAWhileAfterTheLast)
{
    using namespace std::chrono_literals;
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    m_clock = std::make_shared<ManualClock>(kNow);
    makeModel();
    const auto settledTrims = [this] {
        NamedPools::drain();
        return m_heapTrims.load();
    };
    m_model->navigateToWorkspace(a);
    m_clock->advance(HeapTrimmer::kDefaultDelay * 2);
    EXPECT_EQ(settledTrims(), 0);

    m_model->navigateToWorkspace(b);
    m_clock->advance(HeapTrimmer::kDefaultDelay / 2);
    m_model->navigateToWorkspace(a);
    ASSERT_EQ(openId(), a);
    m_clock->advance(HeapTrimmer::kDefaultDelay - 1ms);
    EXPECT_EQ(settledTrims(), 0);
    m_clock->advance(1ms);
    EXPECT_EQ(settledTrims(), 1);
}

// Opening a large space frees what its reads left on the workers: a trim follows a while after it opened, and after
// each reload that replaces its snapshot; a smaller space asks for none.
TEST_F(AppModelTest, OpeningOrReloadingALargeSpaceAsksForAHeapTrimAWhileAfter)
{
    using namespace std::chrono_literals;
    struct Case
    {
        int cards;
        int expectedTrims;
    };
    for (const Case &c : {Case{2, 0}, Case{3, 1}, Case{5, 1}}) {
        SCOPED_TRACE(c.cards);
        const QString large = spaceWithCards(QStringLiteral("large%1").arg(c.cards), c.cards);
        m_clock = std::make_shared<ManualClock>(kNow);
        m_largeSpaceCards = 3;
        m_heapTrims = 0;
        makeModel();
        m_model->navigateToWorkspace(large);
        ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
        ASSERT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), c.cards);
        m_clock->advance(HeapTrimmer::kDefaultDelay - 1ms);
        NamedPools::drain();
        EXPECT_EQ(m_heapTrims.load(), 0);
        m_clock->advance(1ms);
        NamedPools::drain();
        EXPECT_EQ(m_heapTrims.load(), c.expectedTrims);
        // Nothing more is asked for while the space stays open as it is.
        m_clock->advance(HeapTrimmer::kDefaultDelay * 2);
        NamedPools::drain();
        EXPECT_EQ(m_heapTrims.load(), c.expectedTrims);
        // A reload replaces the snapshot of a large space and frees the old one on a worker: one more trim follows.
        SnapshotPublisher &publisher = m_model->coordinator()->publisher();
        const qint64 published = publisher.publicationCount();
        SnapshotReloadRequest request;
        request.reason = RebuildReason::SearchSetMayChange;
        publisher.requestReload(std::move(request));
        ASSERT_TRUE(test::spinUntil([&] { return !publisher.isReloadPending(); }));
        ASSERT_GT(publisher.publicationCount(), published);
        m_clock->advance(HeapTrimmer::kDefaultDelay);
        NamedPools::drain();
        EXPECT_EQ(m_heapTrims.load(), 2 * c.expectedTrims);
        TearDown();
    }
}

// Deferral while the open space places ----------------------------------------------------------------------------

TEST_F(AppModelTest, ActionsWaitForThePlacementAndRunInOrder)
{
    const QString open = space(QStringLiteral("open"), 3);
    const QString a = space(QStringLiteral("A"), 2);
    const QString b = space(QStringLiteral("B"), 1);
    makeModel();
    m_model->openWorkspace(open);
    const auto placing = m_model->coordinator();
    placing->editGate().beginIngestPlacement();

    const std::vector<WorkspaceSummary> cached = m_model->workspaceSummaries();
    // Changes are refused, not deferred.
    EXPECT_FALSE(QCoro::waitFor(m_model->renameWorkspace(a, QStringLiteral("refused"))));
    m_model->archiveWorkspace(a);
    m_model->openWorkspace(b);
    m_model->archiveWorkspace(open);
    test::drainEvents();
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_EQ(m_model->coordinator(), placing);
    EXPECT_EQ(m_model->workspaceSummaries(), cached); // no read while placing

    placing->editGate().endIngestPlacement();
    // In order: A archived, then B opened, then the first space archived (B, not the first space, stays open).
    ASSERT_TRUE(test::spinUntil([&] { return status(open) == SessionRecord::Status::Archived; }));
    test::drainEvents();
    EXPECT_EQ(status(a), SessionRecord::Status::Archived);
    EXPECT_EQ(status(open), SessionRecord::Status::Archived);
    EXPECT_EQ(openId(), b);
    EXPECT_EQ(m_opened, (QStringList{open, b}));
    EXPECT_FALSE(m_model->hasDeferredActions());
}

TEST_F(AppModelTest, ALaterBrowseMakesTheDeferredOneStale)
{
    const QString open = space(QStringLiteral("open"));
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    makeModel();
    m_model->openWorkspace(open);
    m_model->coordinator()->editGate().beginIngestPlacement();
    m_model->navigateToWorkspace(a);
    m_model->navigateToWorkspace(b);
    m_model->coordinator()->editGate().endIngestPlacement();
    test::drainEvents();
    EXPECT_EQ(openId(), b);
    EXPECT_EQ(m_opened, (QStringList{open, b}));
}

TEST_F(AppModelTest, CreationThatMeetsAnotherPlacementIsDeferredAgainNotDropped)
{
    const QString open = space(QStringLiteral("open"), 2);
    const QString next = space(QStringLiteral("next"), 1);
    const QString folder = m_dir.makeDir(QStringLiteral("new-space"));
    m_dir.writeFile(QStringLiteral("new-space/a.txt"), "a");
    makeModel();
    m_model->openWorkspace(open);
    m_model->coordinator()->editGate().beginIngestPlacement();

    // Archiving the open space moves to "next", which starts placing at once; the creation queued behind the
    // archive then meets that placement.
    m_placingOnOpen = next;
    m_model->archiveWorkspace(open);
    m_model->newWorkspace(folder);
    m_model->coordinator()->editGate().endIngestPlacement();
    ASSERT_TRUE(test::spinUntil([&] { return openId() == next; }));
    test::drainEvents();
    EXPECT_TRUE(m_created.isEmpty());
    EXPECT_TRUE(m_model->hasDeferredActions());

    m_model->coordinator()->editGate().endIngestPlacement();
    ASSERT_TRUE(test::spinUntil([&] { return !m_created.isEmpty() && openId() != next; }));
    EXPECT_EQ(m_created, QStringList{folder});
    EXPECT_EQ(SessionStore(m_db).session(openId()).name, QStringLiteral("new-space"));
}

TEST_F(AppModelTest, ASpaceThatCannotBeStoredForAFullDiskIsSaidToTheUser)
{
    test::ScopedChineseTexts chinese;
    const QString folder = m_dir.makeDir(QStringLiteral("full"));
    for (int i = 0; i < 300; ++i)
        m_dir.writeFile(QStringLiteral("full/a-file-with-a-long-name-%1.txt").arg(i), "x");
    // The database may not grow by a single page: SQLite answers as for a full disk.
    m_db->inDatabase([](Database &db) {
        const QString pages = db.fetchTexts(QStringLiteral("PRAGMA page_count")).value(0);
        db.execute(QStringLiteral("PRAGMA max_page_count = ") + pages);
    });
    makeModel();
    const qint64 revision = m_model->summariesRevision();

    m_model->newWorkspace(folder);
    ASSERT_TRUE(test::spinUntil([&] { return m_model->summariesRevision() > revision; }));

    EXPECT_EQ(openId(), QString());
    EXPECT_TRUE(m_model->workspaceSummaries().empty()) << "nothing half made";
    ASSERT_TRUE(m_model->workspaceNotice());
    EXPECT_EQ(*m_model->workspaceNotice(), QStringLiteral("无法为“full”创建空间：database or disk is full"));
}

TEST_F(AppModelTest, ACreatedSpaceStaysClosedAfterANewerNavigation)
{
    const QString a = space(QStringLiteral("A"));
    const QString folder = m_dir.makeDir(QStringLiteral("made"));
    makeModel();
    const qint64 revision = m_model->summariesRevision();
    m_model->newWorkspace(folder);
    m_model->navigateToWorkspace(a);
    ASSERT_TRUE(test::spinUntil([&] { return !m_created.isEmpty() && m_model->summariesRevision() > revision + 1; }));
    // Created and listed (the list is read again on a worker once the creation wrote), not opened.
    EXPECT_TRUE(test::spinUntil([&] { return m_model->workspaceSummaries().size() == 2u; }));
    EXPECT_EQ(openId(), a);
}

// Space operations ------------------------------------------------------------------------------------------------

TEST_F(AppModelTest, ArchivingTheOpenSpaceMovesToTheFirstOtherActiveSpaceOrToNone)
{
    const QString a = space(QStringLiteral("A"), 2);
    const QString b = space(QStringLiteral("B"), 1);
    makeModel();
    m_model->openWorkspace(a);
    QCoro::waitFor(m_model->archiveWorkspace(a));
    EXPECT_EQ(openId(), b);
    QCoro::waitFor(m_model->archiveWorkspace(b));
    EXPECT_EQ(m_model->coordinator(), nullptr);
    // Leaving for no space keeps the last-opened id.
    EXPECT_EQ(m_prefs.stringValue(QString::fromLatin1(AppModel::lastOpenedKey)), b);
}

TEST_F(AppModelTest, AFailedArchiveIsShownAndTheUserStaysOnTheSpace)
{
    const QString a = space(QStringLiteral("A"), 2);
    space(QStringLiteral("B"), 1);
    // The store refuses the archive.
    m_db->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_archive BEFORE UPDATE OF status ON sessions "
                                  "WHEN NEW.status = 'archived' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    makeModel();
    m_model->openWorkspace(a);
    const auto open = m_model->coordinator();
    QCoro::waitFor(m_model->archiveWorkspace(a));
    EXPECT_EQ(m_model->coordinator(), open);
    EXPECT_FALSE(open->editGate().isArchived());
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    ASSERT_TRUE(m_model->workspaceNotice().has_value());
    EXPECT_FALSE(m_model->workspaceNotice()->isEmpty());
    m_model->dismissWorkspaceNotice();
    EXPECT_FALSE(m_model->workspaceNotice().has_value());
}

TEST_F(AppModelTest, RenameTrimsAndRefusesBlankNames)
{
    const QString a = space(QStringLiteral("A"));
    makeModel();
    EXPECT_TRUE(QCoro::waitFor(m_model->renameWorkspace(a, QStringLiteral("  Holiday \n"))));
    EXPECT_EQ(SessionStore(m_db).session(a).name, QStringLiteral("Holiday"));
    const qint64 revision = m_model->summariesRevision();
    EXPECT_FALSE(QCoro::waitFor(m_model->renameWorkspace(a, QStringLiteral(" \n\t "))));
    EXPECT_EQ(SessionStore(m_db).session(a).name, QStringLiteral("Holiday"));
    EXPECT_EQ(m_model->summariesRevision(), revision);
}

TEST_F(AppModelTest, PresentingTheSettingsKeepsOneDraftPerSpaceAndWaitsForAPlacement)
{
    const QString open = spaceWithCards(QStringLiteral("Open"), 1);
    const QString a = space(QStringLiteral("A"), 2);
    makeModel();
    m_model->openWorkspace(open);
    // The list is read on a worker; the settings look for their space in it.
    ASSERT_TRUE(test::spinUntil([&] { return m_model->workspaceSummaries().size() == 2u; }));

    // An unknown space changes nothing.
    m_model->presentWorkspaceEditor(QStringLiteral("no-such-space"));
    EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
    EXPECT_EQ(m_model->workspaceEditorDraft(QStringLiteral("no-such-space")), nullptr);

    // The open space's settings: its draft, the inspector and the right dock closed.
    m_model->coordinator()->openReviewInbox();
    m_model->coordinator()->toggleOutline();
    m_model->presentWorkspaceEditor(open);
    EXPECT_EQ(m_model->editingWorkspaceID(), std::optional<QString>(open));
    EXPECT_FALSE(m_model->coordinator()->docks().inspectorOpen());
    EXPECT_EQ(m_model->coordinator()->viewRequests().rightDock(), RightDock::None);
    const std::shared_ptr<WorkspaceEditorDraft> draft = m_model->workspaceEditorDraft(open);
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->name(), QStringLiteral("Open"));

    // Unsaved text survives a new presentation; a clean draft takes the stored name.
    draft->setName(QStringLiteral("typing"));
    ASSERT_TRUE(QCoro::waitFor(m_model->renameWorkspace(open, QStringLiteral("Stored"))));
    m_model->presentWorkspaceEditor(open);
    EXPECT_EQ(m_model->workspaceEditorDraft(open), draft);
    EXPECT_EQ(draft->name(), QStringLiteral("typing"));
    draft->setName(draft->baseName());
    m_model->presentWorkspaceEditor(open);
    EXPECT_EQ(draft->name(), QStringLiteral("Stored"));

    // Another space's settings open that space; while the open one places, they wait for the placement.
    m_model->coordinator()->editGate().beginIngestPlacement();
    m_model->presentWorkspaceEditor(a);
    EXPECT_EQ(openId(), open);
    EXPECT_EQ(m_model->workspaceEditorDraft(a), nullptr);
    m_model->coordinator()->editGate().endIngestPlacement();
    test::drainEvents();
    EXPECT_EQ(openId(), a);
    EXPECT_EQ(m_model->editingWorkspaceID(), std::optional<QString>(a));
    EXPECT_NE(m_model->workspaceEditorDraft(a), nullptr);
}

TEST_F(AppModelTest, RemovingASpace)
{
    const QString a = space(QStringLiteral("A"), 3);
    const QString b = space(QStringLiteral("B"), 2);
    const QString c = space(QStringLiteral("C"), 1);
    makeModel();
    m_model->openWorkspace(b);
    QCoro::waitFor(m_model->archiveWorkspace(b));
    m_model->openWorkspace(a);
    // Removing a space that is not open keeps the open one; the last-opened id naming it goes.
    m_prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), b);
    EXPECT_TRUE(test::waitForTask(m_model->removeWorkspace(b)));
    EXPECT_EQ(openId(), a);
    EXPECT_FALSE(m_prefs.contains(QString::fromLatin1(AppModel::lastOpenedKey)));
    // Removing the open space (archived behind the model's back) moves to the next active one.
    SessionStore(m_db).archive(a, kNow);
    EXPECT_TRUE(test::waitForTask(m_model->removeWorkspace(a)));
    EXPECT_EQ(openId(), c);
    EXPECT_EQ(m_model->workspaceSummaries().size(), 1u);
    // The store keeps active spaces: the refusal answers false and changes nothing.
    EXPECT_FALSE(test::waitForTask(m_model->removeWorkspace(c)));
    EXPECT_EQ(openId(), c);
}

TEST_F(AppModelTest, MoveThatChangesNothingDoesNotRefresh)
{
    space(QStringLiteral("A"), 2);
    space(QStringLiteral("B"), 1);
    makeModel();
    const auto order = [&] {
        QStringList ids;
        for (const WorkspaceSummary &summary : m_model->workspaceSummaries())
            ids.append(summary.id);
        return ids;
    };
    // The first list comes from a worker.
    ASSERT_TRUE(test::spinUntil([&] { return order().size() == 2; }));
    const QStringList before = order();
    const QString first = before.at(0);
    const QString second = before.at(1);
    EXPECT_TRUE(test::waitForTask(m_model->moveWorkspace(first, second, AppModel::ListPlacement::After)));
    EXPECT_EQ(order(), (QStringList{second, first}));
    const qint64 revision = m_model->summariesRevision();
    // A refused move (onto itself) answers false and leaves the list alone.
    EXPECT_FALSE(test::waitForTask(m_model->moveWorkspace(first, first, AppModel::ListPlacement::After)));
    EXPECT_EQ(m_model->summariesRevision(), revision);
}

TEST_F(AppModelTest, ReactivatingAClosedSpaceOpensIt)
{
    const QString a = space(QStringLiteral("A"));
    SessionStore(m_db).archive(a, kNow);
    makeModel();
    EXPECT_TRUE(test::waitForTask(m_model->reactivateWorkspace(a)));
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_EQ(openId(), a);
    EXPECT_FALSE(m_model->coordinator()->editGate().isArchived());
}

// The space a reactivation opens has its canvas read on a worker before its coordinator is made: the GUI thread
// reads none of its cards.
TEST_F(AppModelTest, ReactivatingAClosedSpaceReadsItsCanvasOnAWorker)
{
    const QString a = space(QStringLiteral("A"));
    const QString b = spaceWithCards(QStringLiteral("B"), 3);
    SessionStore(m_db).archive(b, kNow);
    makeModel();
    m_model->openWorkspace(a);
    ASSERT_EQ(openId(), a);
    // The read of every card a snapshot makes.
    test::StatementsByThread statements(m_db, {QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid")});
    EXPECT_TRUE(test::waitForTask(m_model->reactivateWorkspace(b)));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());
    EXPECT_EQ(openId(), b);
    EXPECT_EQ(status(b), SessionRecord::Status::Active);
    EXPECT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), 3);
    m_model->coordinator()->watching().stopWatching(false);
}

TEST_F(AppModelTest, ReactivatingTheOpenArchivedSpaceWatchesItsFoldersAgain)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 2);
    makeModel();
    m_model->openWorkspace(a);
    const std::shared_ptr<SessionCoordinator> open = m_model->coordinator();
    ASSERT_TRUE(open);
    // Archived in place and its watch stopped: still open, read-only and not watched.
    QCoro::waitFor(open->watching().archiveCurrentSession());
    open->watching().stopWatching(false);
    open->watching().startWatching();
    ASSERT_TRUE(open->editGate().isArchived());
    ASSERT_FALSE(open->watching().watcher());

    EXPECT_TRUE(test::waitForTask(m_model->reactivateWorkspace(a)));
    EXPECT_EQ(m_model->coordinator(), open);
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_FALSE(open->editGate().isArchived());
    // The watcher is installed once its set-up, read on a worker, is in.
    EXPECT_TRUE(test::spinUntil([&] { return open->watching().watcher() != nullptr; }));
    open->watching().stopWatching(false);
    test::drainPoolsServingEvents();
}

TEST_F(AppModelTest, UndoOfAClosedSpaceWithNothingToUndoLeavesTheOpenSpace)
{
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    makeModel();
    m_model->openWorkspace(a);
    EXPECT_FALSE(m_model->canUndoSession(b));
    EXPECT_FALSE(QCoro::waitFor(m_model->undoSession(b)));
    EXPECT_EQ(openId(), a);
}

// Undo of a closed, archived space: its canvas is read on a worker before its coordinator is made, the move is taken
// back, and the space opens active, showing the result.
TEST_F(AppModelTest, UndoOfAClosedSpaceReadsItsCanvasOnAWorkerAndOpensIt)
{
    const QString a = space(QStringLiteral("A"));
    const QString b = spaceWithCards(QStringLiteral("B"), 1);
    const QString original = m_dir.filePath(QStringLiteral("B/f0.txt"));
    const QString moved = m_dir.filePath(QStringLiteral("B/moved/f0.txt"));
    makeModel();
    m_model->openWorkspace(b);
    ASSERT_EQ(openId(), b);
    {
        PlanBuilder::DraftItem item;
        item.fileRefId = m_db->read([&](Database &db) {
            return db.fetchScalar("SELECT id FROM file_refs WHERE session_id = ?", {b})->toText();
        });
        item.op = PlanItemRecord::Op::Move;
        item.fromPath = original;
        item.toPath = moved;
        PlanBuilder::Draft draft;
        draft.items.push_back(item);
        ApplyEngine &engine = m_model->coordinator()->context().applyEngine();
        ASSERT_EQ(test::offGuiThread([&] {
                      return engine.execute(engine.freeze(draft, b, PlanRecord::Kind::Apply, kNow).id, std::nullopt, 0,
                                            kNow);
                  }).finalStatus,
                  PlanRecord::Status::Applied);
    }
    QCoro::waitFor(m_model->archiveWorkspace(b));
    ASSERT_EQ(openId(), a);
    ASSERT_TRUE(QFile::exists(moved));

    // The read of every card a snapshot makes.
    test::StatementsByThread statements(m_db, {QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid")});
    EXPECT_TRUE(QCoro::waitFor(m_model->undoSession(b)));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_EQ(openId(), b);
    EXPECT_EQ(status(b), SessionRecord::Status::Active);
    EXPECT_FALSE(m_model->coordinator()->editGate().isArchived());
    EXPECT_EQ(m_model->coordinator()->publisher().snapshot().cards.size(), 1);
    m_model->coordinator()->watching().stopWatching(false);
}

/// Holds the database's one connection on another thread until released: the reads and writes of the workers wait
/// meanwhile, so a test can act while one is in flight.
class AppModelHeldDatabase
{
public:
    explicit AppModelHeldDatabase(std::shared_ptr<DatabaseQueue> db)
        : m_thread([this, db] {
              db->inDatabase([this](Database &) {
                  m_held.release();
                  m_release.acquire();
              });
          })
    {
        m_held.acquire();
    }
    ~AppModelHeldDatabase()
    {
        release();
        m_thread.join();
    }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    QSemaphore m_held;
    QSemaphore m_release;
    bool m_released = false;
    std::thread m_thread;
};

// A large space's canvas, the space list and a new space are read and made on workers while the model goes: each ends
// there (the new space is stored), and nothing of it comes back to the model.
TEST_F(AppModelTest, WorkOnWorkersEndsQuietlyWhenTheModelWentMeanwhile)
{
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1);
    const QString folder = m_dir.makeDir(QStringLiteral("made"));
    QSemaphore readsGoOn;
    std::atomic<int> readsHeld{0};
    const auto holdRead = [&] {
        ++readsHeld;
        readsGoOn.acquire();
    };
    m_afterCanvasReadAhead = [&](const QString &) { holdRead(); };
    m_afterSpaceListReadAhead = holdRead;
    makeModel();
    m_model->navigateToWorkspace(large);
    ASSERT_EQ(m_model->openingWorkspaceID(), large);
    {
        AppModelHeldDatabase held(m_db);
        m_model->newWorkspace(folder);
        m_model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        held.release();
    }
    readsGoOn.release(1000);
    test::drainPoolsServingEvents();
    test::drainEvents();
    EXPECT_GE(readsHeld.load(), 1);
    EXPECT_EQ(m_created, QStringList{folder});
    EXPECT_EQ(SessionStore(m_db).listSessions().size(), 2u);
    EXPECT_TRUE(m_opened.isEmpty());
    m_afterCanvasReadAhead = nullptr;
    m_afterSpaceListReadAhead = nullptr;
}

// The archived-spaces sheet's list and undo buttons, and a restore, read and write the sessions and plans on the
// settings worker: not one of their statements runs on the GUI thread.
TEST_F(AppModelTest, ArchivedSpacesAndTheirUndoabilityAreReadOnAWorker)
{
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    SessionStore(m_db).archive(a, kNow);
    SessionStore(m_db).archive(b, kNow);
    m_db->write([&](Database &db) {
        PlanRecord applied;
        applied.id = QStringLiteral("plan-b");
        applied.sessionId = b;
        applied.kind = PlanRecord::Kind::Apply;
        applied.status = PlanRecord::Status::Applied;
        applied.createdAt = kNow;
        applied.insert(db);
    });
    makeModel();
    const qint64 revision = m_model->archivedSpacesRevision();
    test::StatementsByThread statements(m_db);
    {
        // Nothing read yet: the answers are empty at once, and the read waits on its worker.
        AppModelHeldDatabase held(m_db);
        EXPECT_TRUE(m_model->archivedWorkspaces().empty());
        EXPECT_FALSE(m_model->canUndoSession(b));
    }
    ASSERT_TRUE(test::spinUntil([&] { return m_model->archivedSpacesRevision() > revision; }));
    std::vector<QString> ids;
    for (const SessionRecord &record : m_model->archivedWorkspaces())
        ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<QString>{a, b}));
    EXPECT_FALSE(m_model->canUndoSession(a));
    EXPECT_TRUE(m_model->canUndoSession(b));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());
}

TEST_F(AppModelTest, AWriteThroughTheModelSendsTheArchivedSpacesToBeReadAgain)
{
    const QString a = space(QStringLiteral("A"));
    const QString b = space(QStringLiteral("B"));
    SessionStore(m_db).archive(a, kNow);
    makeModel();
    QCoro::waitFor(m_model->refreshArchivedWorkspaces());
    ASSERT_EQ(m_model->archivedWorkspaces().size(), 1u);
    const qint64 revision = m_model->archivedSpacesRevision();
    // Read as it was, without a read, until something is written through the model.
    SessionStore(m_db).archive(b, kNow);
    test::drainEvents();
    EXPECT_EQ(m_model->archivedWorkspaces().size(), 1u);
    EXPECT_EQ(m_model->archivedSpacesRevision(), revision);
    ASSERT_TRUE(test::waitForTask(m_model->reactivateWorkspace(a)));
    // The list read before the write stands in until the new one lands.
    ASSERT_TRUE(test::spinUntil([&] {
        const std::vector<SessionRecord> shown = m_model->archivedWorkspaces();
        return shown.size() == 1u && shown.front().id == b;
    }));
}

// A write that lands while the list is read sends it back to be read again: what is kept is never older than it.
TEST_F(AppModelTest, AnArchivedSpacesReadOvertakenByAWriteIsReadAgain)
{
    const QString a = space(QStringLiteral("A"));
    SessionStore(m_db).archive(a, kNow);
    makeModel();
    AppModelHeldDatabase held(m_db);
    QCoro::Task<void> reading = m_model->refreshArchivedWorkspaces();
    // Queued behind the read on the settings worker, and noted by the model before the read comes back.
    QCoro::Task<bool> restoring = m_model->reactivateWorkspace(a);
    held.release();
    QCoro::waitFor(reading);
    EXPECT_TRUE(m_model->archivedWorkspaces().empty());
    EXPECT_TRUE(test::waitForTask(std::move(restoring)));
}

TEST_F(AppModelTest, ReadsAndRestoresEndQuietlyWhenTheModelWentMeanwhile)
{
    const QString a = space(QStringLiteral("A"));
    SessionStore(m_db).archive(a, kNow);
    makeModel();
    std::optional<bool> restored;
    bool read = false;
    auto restoring = [&](QCoro::Task<bool> task) -> QCoro::Task<void> { restored = co_await task; };
    auto reading = [&](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await task;
        read = true;
    };
    AppModelHeldDatabase held(m_db);
    QCoro::Task<void> restoringRun = restoring(m_model->reactivateWorkspace(a));
    QCoro::Task<void> readingRun = reading(m_model->refreshArchivedWorkspaces());
    m_model.reset();
    test::drainEvents();
    held.release();
    ASSERT_TRUE(test::spinUntil([&] { return restored.has_value() && read; }));
    // The status was written, and nothing was opened: the model is gone.
    EXPECT_FALSE(*restored);
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(AppModelTest, RestoringWritesTheStatusOnAWorkerAndAFailureAnswersFalse)
{
    const QString a = space(QStringLiteral("A"));
    SessionStore(m_db).archive(a, kNow);
    makeModel();
    {
        // The space opened afterwards reads its row on the GUI thread (a small space opens at once): the writes count.
        test::StatementsByThread statements(m_db, {QStringLiteral("sessions")});
        EXPECT_TRUE(test::waitForTask(m_model->reactivateWorkspace(a)));
        statements.stop();
        const auto writes = [](QStringList sql) {
            sql.removeIf([](const QString &text) { return !text.trimmed().startsWith(QLatin1String("UPDATE")); });
            return sql;
        };
        EXPECT_TRUE(writes(statements.onGuiThread()).isEmpty())
            << writes(statements.onGuiThread()).join(u'\n').toStdString();
        EXPECT_FALSE(writes(statements.onWorkers()).isEmpty()) << statements.onWorkers().join(u'\n').toStdString();
    }
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_EQ(openId(), a);
    // A space removed behind the model's back: the write fails, and nothing opens.
    const QString gone = space(QStringLiteral("Gone"));
    SessionStore(m_db).archive(gone, kNow);
    SessionStore(m_db).deleteSession(gone);
    EXPECT_FALSE(test::waitForTask(m_model->reactivateWorkspace(gone)));
    EXPECT_EQ(openId(), a);
}

// The open space archived in place, left before its restore came back from the worker: the status is stored, the
// space left is not touched (it stays read-only and unwatched), and the space opened meanwhile stays open.
TEST_F(AppModelTest, AnOpenSpaceLeftWhileItsRestoreIsStoredIsNotTouched)
{
    const QString a = spaceWithCards(QStringLiteral("A"), 1);
    const QString b = space(QStringLiteral("B"));
    makeModel();
    m_model->openWorkspace(a);
    const std::shared_ptr<SessionCoordinator> left = m_model->coordinator();
    ASSERT_TRUE(left);
    QCoro::waitFor(left->watching().archiveCurrentSession());
    left->watching().stopWatching(false);
    ASSERT_TRUE(left->editGate().isArchived());

    // The write waits on its worker until the task suspends; its result comes back through the event loop, after
    // the switch below.
    std::optional<AppModelHeldDatabase> held(std::in_place, m_db);
    QCoro::Task<bool> restoring = m_model->reactivateWorkspace(a);
    held.reset();
    m_model->openWorkspace(b);
    ASSERT_EQ(openId(), b);
    EXPECT_TRUE(test::waitForTask(std::move(restoring)));
    EXPECT_EQ(status(a), SessionRecord::Status::Active);
    EXPECT_EQ(openId(), b);
    EXPECT_TRUE(left->editGate().isArchived());
    EXPECT_FALSE(left->watching().watcher());
}

TEST_F(AppModelTest, EqualWritesNotifyNobody)
{
    makeModel();
    int notified = 0;
    QObject::connect(m_model.get(), &AppModel::fieldChanged, [&](AppModel::Field) { ++notified; });
    m_model->setShortcutCheatsheetVisible(false);
    m_model->setEditingWorkspaceID(std::nullopt);
    m_model->setPresentedSheet(std::nullopt);
    EXPECT_EQ(notified, 0);
    m_model->setPresentedSheet(AppModel::PresentedSheet::ArchivedSpaces);
    EXPECT_EQ(notified, 1);
}

} // namespace
} // namespace zelvo
