// The application model's space list: read on workers only, handed back by every write through the model before its
// task ends, and the space left after an archive or a removal chosen from the list read after that write.

#include "app/shell/app_model.h"
#include "app/window/space_editor_draft.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_model_fixture.h"
#include "tests/support/pool_drain.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"
#include "tests/support/task_wait.h"

#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>

namespace zelvo {
namespace {

const QDateTime kListNow(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);
// The statements of the space list's read and of the database's stamp.
const QStringList kListAndStamp{QStringLiteral("LEFT JOIN session_list_order"), QStringLiteral("PRAGMA data_version")};

class AppModelSpaceListTest : public test::AppModelFixture
{
protected:
    QString space(const QString &name, int minutes)
    {
        return SessionStore(m_db).createSession(name, {}, kListNow.addSecs(minutes * 60)).id;
    }
    QString openId() const
    {
        return m_model && m_model->coordinator() ? m_model->coordinator()->context().sessionId() : QString();
    }
    /// The rows as the rail shows them: name and whether active, in list order.
    static QStringList rows(const std::vector<WorkspaceSummary> &summaries)
    {
        QStringList shown;
        for (const WorkspaceSummary &summary : summaries)
            shown.append(summary.name + (summary.status == SessionRecord::Status::Active ? QString() : QStringLiteral(" (archived)")));
        return shown;
    }
    QString firstArchived()
    {
        const test::StatementsByThread::GuiThreadPause pause(m_statements.get());
        for (const SessionRecord &session : SessionStore(m_db).listSessions())
            if (session.status == SessionRecord::Status::Archived)
                return session.id;
        return {};
    }
    QStringList shownRows() { return rows(m_model->workspaceSummaries()); }
    QStringList storedRows()
    {
        const test::StatementsByThread::GuiThreadPause pause(m_statements.get());
        QStringList stored;
        for (const SessionRecord &session : SessionStore(m_db).listSessions())
            stored.append(session.name + (session.status == SessionRecord::Status::Active ? QString() : QStringLiteral(" (archived)")));
        return stored;
    }

    /// The model; coordinators are made with the recorder's GUI-thread notes paused (their own canvas reads are not
    /// the model's).
    void makeModel()
    {
        AppModel::Services services;
        services.makeCoordinator = [this](const std::shared_ptr<DatabaseQueue> &db, const QString &id,
                                          const QDateTime &at, std::optional<PreparedWorkspaceCanvas> prepared) {
            const test::StatementsByThread::GuiThreadPause pause(m_statements.get());
            auto made = SessionCoordinator::create(db, id, at, {}, std::move(prepared));
            // No folder watching here: the spaces' folders are not what these tests are about.
            made->watching().stopWatching(false);
            return made;
        };
        services.afterSpaceListReadAhead = [this] {
            if (m_afterSpaceListRead)
                m_afterSpaceListRead();
        };
        m_model = AppModel::create(m_db, m_prefs, services);
    }

    std::unique_ptr<test::StatementsByThread> m_statements;
    std::function<void()> m_afterSpaceListRead;
};

// Every change a user makes through the model, and the openings between them: the rail's rows are the stored ones as
// soon as the change is done, and neither the list nor the database's stamp was read on the GUI thread for it.
TEST_F(AppModelSpaceListTest, EachChangeHandsBackTheStoredRowsWithoutAReadOnTheGuiThread)
{
    const QString a = space(QStringLiteral("A"), 3);
    const QString b = space(QStringLiteral("B"), 2);
    space(QStringLiteral("C"), 1);
    const QString large = spaceWithCards(QStringLiteral("large"), int(AppModel::synchronousOpenLimit) + 1,
                                         kListNow.addSecs(-60));
    m_statements = std::make_unique<test::StatementsByThread>(m_db, kListAndStamp);
    makeModel();
    // Nothing is read here: the first list comes from a worker.
    EXPECT_TRUE(shownRows().isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return shownRows() == storedRows(); })) << shownRows().join(' ').toStdString();

    m_model->openWorkspace(a);
    ASSERT_EQ(openId(), a);

    struct Step
    {
        const char *name;
        std::function<void()> run;
    };
    const QString folder = m_dir.makeDir(QStringLiteral("made"));
    m_dir.writeFile(QStringLiteral("made/x.txt"), "x");
    const Step steps[] = {
        {"create",
         [&] {
             m_model->newWorkspace(folder);
             ASSERT_TRUE(test::spinUntil([&] { return openId() != a && !openId().isEmpty(); }));
         }},
        {"rename", [&] { ASSERT_TRUE(test::waitForTask(m_model->renameWorkspace(b, QStringLiteral("B 改名")))); }},
        {"archive the open space", [&] { QCoro::waitFor(m_model->archiveWorkspace(openId())); }},
        {"reactivate a closed space", [&] { ASSERT_TRUE(test::waitForTask(m_model->reactivateWorkspace(
                                               firstArchived()))); }},
        {"archive a closed space", [&] { QCoro::waitFor(m_model->archiveWorkspace(a == openId() ? b : a)); }},
        {"remove an archived space", [&] {
             ASSERT_TRUE(test::waitForTask(m_model->removeWorkspace(firstArchived())));
         }},
        {"move", [&] {
             const std::vector<WorkspaceSummary> listed = m_model->workspaceSummaries();
             ASSERT_TRUE(test::waitForTask(m_model->moveWorkspace(listed.front().id, listed.back().id,
                                                                  AppModel::ListPlacement::After)));
         }},
        {"open a large space", [&] {
             m_model->navigateToWorkspace(large);
             ASSERT_TRUE(test::spinUntil([&] { return openId() == large; }));
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(shownRows(), storedRows());
        // Whatever a worker still reads afterwards agrees.
        test::drainPoolsServingEvents();
        test::drainEvents();
        EXPECT_EQ(shownRows(), storedRows());
    }
    m_statements->stop();
    EXPECT_TRUE(m_statements->onGuiThread().isEmpty()) << m_statements->onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(m_statements->onWorkers().isEmpty());
}

// The open space archived or removed while a read of the list is held on its worker: the task ends on the first other
// active space with the rows as stored, and the held read, coming back last, replaces nothing.
TEST_F(AppModelSpaceListTest, ArchivingOrRemovingTheOpenSpaceWhileAListReadIsInFlight)
{
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "remove" : "archive");
        m_db = DatabaseManager::makeInMemoryQueue();
        const QString a = space(QStringLiteral("A"), 4);
        const QString b = space(QStringLiteral("B"), 3);
        const QString c = space(QStringLiteral("C"), 2);
        SessionStore(m_db).archive(b, kListNow);
        QSemaphore held;
        QSemaphore release;
        std::atomic<bool> holdNext{false};
        m_afterSpaceListRead = [&] {
            if (holdNext.exchange(false)) {
                held.release();
                release.acquire();
            }
        };
        makeModel();
        ASSERT_TRUE(test::spinUntil([&] { return shownRows() == storedRows(); }));
        const QStringList before = shownRows();
        // Opening the space reads the list again (its stamp first): that read is held.
        holdNext = true;
        m_model->openWorkspace(a);
        ASSERT_EQ(openId(), a);
        ASSERT_TRUE(test::spinUntil([&] { return held.tryAcquire(); }));

        if (remove) {
            SessionStore(m_db).archive(a, kListNow); // the store removes archived spaces only
            EXPECT_TRUE(test::waitForTask(m_model->removeWorkspace(a)));
        } else {
            QCoro::waitFor(m_model->archiveWorkspace(a));
        }
        // B is archived: the first other active space is C.
        EXPECT_EQ(openId(), c);
        EXPECT_EQ(shownRows(), storedRows());
        EXPECT_NE(shownRows(), before);

        release.release();
        ASSERT_TRUE(test::spinUntil([&] { return !m_model->isReadingSummaries(); }));
        test::drainPoolsServingEvents();
        test::drainEvents();
        EXPECT_EQ(shownRows(), storedRows());
        EXPECT_EQ(openId(), c);
        TearDown();
        m_afterSpaceListRead = nullptr;
    }
}

// A space archived while the canvas of the space to leave for is read: a navigation meanwhile wins, and the archive's
// task still ends with the stored rows.
TEST_F(AppModelSpaceListTest, ANavigationWhileTheSwitchAwayReadsItsCanvasWins)
{
    const QString a = space(QStringLiteral("A"), 3);
    space(QStringLiteral("B"), 2);
    const QString c = space(QStringLiteral("C"), 1);
    makeModel();
    m_model->openWorkspace(a);
    std::optional<test::HeldPool> heldCanvasRead(std::in_place, NamedPools::userInitiated());
    QCoro::Task<void> archiving = m_model->archiveWorkspace(a);
    // The archive is written and its list read on the settings worker; the canvas of B then waits for the pool.
    const std::shared_ptr<SessionCoordinator> left = m_model->coordinator();
    ASSERT_TRUE(test::spinUntil([&] { return left->editGate().isArchived(); }));
    test::drainEvents();
    EXPECT_EQ(openId(), a);
    m_model->openWorkspace(c);
    ASSERT_EQ(openId(), c);
    heldCanvasRead.reset();
    QCoro::waitFor(std::move(archiving));
    EXPECT_EQ(openId(), c);
    EXPECT_EQ(shownRows(), storedRows());
}

// The settings of a space the list held lacks (made behind the model's back) open once the list read next on a worker
// has it; a space that is nowhere changes nothing.
TEST_F(AppModelSpaceListTest, SettingsOfASpaceMissingFromTheHeldListOpenOnceItIsRead)
{
    const QString a = space(QStringLiteral("A"), 2);
    makeModel();
    m_model->openWorkspace(a);
    ASSERT_TRUE(test::spinUntil([&] { return shownRows() == storedRows(); }));
    const QString later = space(QStringLiteral("Later"), 1);
    m_model->presentWorkspaceEditor(later);
    EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return m_model->editingWorkspaceID() == std::optional<QString>(later); }));
    EXPECT_EQ(openId(), later);
    ASSERT_NE(m_model->workspaceEditorDraft(later), nullptr);
    EXPECT_EQ(m_model->workspaceEditorDraft(later)->name(), QStringLiteral("Later"));

    m_model->setEditingWorkspaceID(std::nullopt);
    m_model->presentWorkspaceEditor(QStringLiteral("no-such-space"));
    ASSERT_TRUE(test::spinUntil([&] { return !m_model->isReadingSummaries(); }));
    test::drainPoolsServingEvents();
    test::drainEvents();
    EXPECT_EQ(m_model->editingWorkspaceID(), std::nullopt);
    EXPECT_EQ(openId(), later);
}

} // namespace
} // namespace zelvo
