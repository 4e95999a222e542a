// A plan run cut short by the end of its process is recovered at the next start, before any space opens.

#include "app/shell/app_startup.h"
#include "app/shell/launch_model.h"
#include "kit/apply/apply_engine.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/plan_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/off_gui_thread.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

// The test freezes a plan of three file moves in a database file, forks a child that ends in the
// middle of executing it, and then starts the application over what the child left. The plan and
// its progress pass from one stage to the next through the database file and the work folder, and
// each stage opens a connection of its own. The stages must keep their order: freeze and close,
// fork, wait for the child, check that the plan is stuck, then start.
const QDateTime kInterruptedNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

PlanRecord::Status planStatus(DatabaseQueue &queue, const QString &planId)
{
    // The record is dereferenced directly, so planId must name a stored plan.
    return queue.read([&](Database &db) { return PlanRecord::fetchOne(db, planId); })->status;
}

TEST(InterruptedRun, IsRecoveredAtTheNextStartBeforeTheSpaceOpens)
{
    test::TemporaryHome home; // the Trash and the data folder stay in the test's folder
    // It has to be a file: an in-memory database could not carry the interrupted plan from the
    // child process to the parent.
    const QString databasePath = home.dataHome() + QStringLiteral("/db.sqlite");
    const QString work = home.home() + QStringLiteral("/work");
    QDir().mkpath(work + QStringLiteral("/dst"));
    QString spaceId;
    QString planId;
    {
        auto queue = DatabaseManager::makeQueue(databasePath);
        spaceId = SessionStore(queue).createSession(QStringLiteral("Space"), {work}, kInterruptedNow).id;
        FileRefStore refs(queue, spaceId);
        // The lookup answers nothing for every path, so the refs do not depend on the volume that
        // holds the temporary folder.
        refs.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        PlanBuilder::Draft draft;
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            const QString path = work + u'/' + QString::fromLatin1(name);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name);
            file.close();
            PlanBuilder::DraftItem item;
            item.fileRefId =
                refs.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
            item.op = PlanItemRecord::Op::Move;
            item.fromPath = path;
            // For a.txt the item moves work/a.txt to work/dst/a.txt; the name stays and only the
            // folder changes.
            item.toPath = work + QStringLiteral("/dst/") + QString::fromLatin1(name);
            draft.items.push_back(item);
        }
        // Only the id leaves this block. The child later executes the plan from the database by
        // that id, without the draft.
        planId = test::offGuiThread([&] {
            return ApplyEngine(queue, std::make_shared<SafeFileOperations>())
                .freeze(draft, spaceId, PlanRecord::Kind::Apply, kInterruptedNow)
                .id;
        });
    } // closed before the fork: the child opens its own connection

    // A fork copies only the calling thread: no pooled task may hold a lock across it.
    NamedPools::drain();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // From here both processes run the same code, so the child must leave through _exit on every
    // path. Returning would run the parent's destructors and the remaining tests a second time.
    // The exit codes tell the outcomes apart: 0 is the intended cut, 10 means that execute
    // returned without being cut, and 20 means that an exception was thrown.
    if (pid == 0) {
        try {
            auto queue = DatabaseQueue::open(databasePath);
            SessionStore(queue).beginApplying(spaceId);
            auto faults = std::make_shared<FaultInjectingFileSystem>();
            // The hook runs after the call, so the change itself stays on disk while the steps
            // that execute would take next never happen.
            faults->afterCall = [](FileSystem::Call call, const QString &, int) {
                if (FaultInjectingFileSystem::changesDisk(call))
                    ::_exit(0); // the process ends right after its first change on disk
            };
            // Ending the process from this other thread works because _exit stops all threads at
            // once, without unwinding any of them.
            test::offGuiThread([&] {
                ApplyEngine(queue, std::make_shared<SafeFileOperations>(faults))
                    .execute(planId, std::nullopt, 0, kInterruptedNow);
            });
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(10);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child was meant to end inside the run";

    {
        // This confirms that there is something to recover. The scope closes the connection again
        // before the startup opens its own.
        auto queue = DatabaseQueue::open(databasePath);
        ASSERT_EQ(planStatus(*queue, planId), PlanRecord::Status::Applying);
        ASSERT_EQ(SessionStore(queue).session(spaceId).status, SessionRecord::Status::Applying);
    }

    Preferences prefs(home.configHome() + QStringLiteral("/prefs.conf"));
    // The stored id makes the launch reopen this space, which is what calls the coordinator
    // factory below.
    prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), spaceId);
    AppStartup startup([databasePath] { return DatabaseManager::makeQueue(databasePath); });
    std::shared_ptr<AppModel> model;
    // It stays empty if no space is opened, which keeps that case apart from a wrong status.
    std::optional<PlanRecord::Status> statusWhenSpaceOpened;
    QObject::connect(&startup, &AppStartup::ready, [&] {
        AppModel::Services services;
        services.makeCoordinator = [&](const std::shared_ptr<DatabaseQueue> &db, const QString &id,
                                       const QDateTime &at, std::optional<PreparedWorkspaceCanvas> prepared) {
            // The status is read before the coordinator is created, so it shows what the space
            // finds when it opens, not what it may change afterwards.
            statusWhenSpaceOpened = planStatus(*db, planId);
            return SessionCoordinator::create(db, id, at, {}, std::move(prepared));
        };
        model = makeLaunchModel(startup.database(), prefs, services);
    });
    // The ready handler is connected before this call, so the signal cannot be missed.
    startup.start();
    ASSERT_TRUE(test::spinUntil([&] { return startup.state() != AppStartup::State::Launching; }));
    ASSERT_EQ(startup.state(), AppStartup::State::Ready) << startup.failureText().toStdString();
    EXPECT_EQ(startup.recoveredSessionIds(), QStringList{spaceId});
    EXPECT_EQ(startup.recoveredPlanCount(), 1);

    // The space reopened after recovery: the plan was already closed and the space active again.
    ASSERT_TRUE(model && model->coordinator());
    EXPECT_EQ(model->coordinator()->context().sessionId(), spaceId);
    ASSERT_TRUE(statusWhenSpaceOpened.has_value());
    EXPECT_NE(*statusWhenSpaceOpened, PlanRecord::Status::Applying);
    EXPECT_EQ(SessionStore(startup.database()).session(spaceId).status, SessionRecord::Status::Active);
    // The moved file is where the run put it, the others where they were.
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/dst/a.txt")));
    // c.txt is the last item of the plan, so a run cut at its first change has not reached it.
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/c.txt")));
}

} // namespace
} // namespace zelvo
