// The application model after copies of files at risk were saved: the open space watches again over the new paths
// and shows them, and the space list is read again; without an open space only the list is.

#include "app/shell/app_model.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/import/file_preservation_store.h"
#include "kit/launcher/session_launcher.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/pool_drain.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QDateTime kPreservedNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

class AppModelPreservationTest : public ::testing::Test
{
protected:
    AppModelPreservationTest()
        : m_db(DatabaseManager::makeInMemoryQueue()), m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
        m_dir.writeFile(QStringLiteral("scratch/a.txt"), "a");
        m_dir.writeFile(QStringLiteral("scratch/b.txt"), "b");
        m_space = SessionLauncher::createSessionWithFiles(m_db, m_dir.filePath(QStringLiteral("scratch")), kPreservedNow);
        m_model = AppModel::create(m_db, m_prefs);
    }
    ~AppModelPreservationTest() override
    {
        m_model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            test::drainPoolsServingEvents();
            test::drainEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    /// Saves a copy of a.txt as the review does; the reference's id and the copy's path.
    std::pair<QString, QString> preserveA()
    {
        const ExternalFileImportPolicy policy({m_dir.filePath(QStringLiteral("scratch"))}, false,
                                              m_dir.filePath(QStringLiteral("home")));
        const FilePreservationStore store(m_db);
        for (const FilePreservationStore::Candidate &candidate : store.candidates(policy)) {
            if (candidate.reference.currentPath.endsWith(QStringLiteral("/a.txt")))
                return {candidate.id(),
                        store.preserve(candidate.reference, m_dir.filePath(QStringLiteral("Imports")), policy)};
        }
        ADD_FAILURE() << "a.txt is not listed";
        return {};
    }

    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    QString m_space;
    std::shared_ptr<AppModel> m_model;
};

TEST_F(AppModelPreservationTest, TheOpenSpaceWatchesAgainAndShowsTheCopy)
{
    m_model->openWorkspace(m_space);
    ASSERT_TRUE(test::spinUntil([&] { return m_model->coordinator() && m_model->coordinator()->watching().watcher(); }));
    SessionCoordinator &space = *m_model->coordinator();
    test::drainEvents();

    const auto [preservedRefId, preservedCopy] = preserveA();
    const QString refId = preservedRefId;
    const QString copy = preservedCopy;
    ASSERT_FALSE(copy.isEmpty());
    // Nothing told the space yet: it still shows the old path.
    EXPECT_NE(space.publisher().snapshot().refsById.value(refId).currentPath, copy);

    int watcherChanges = 0;
    QObject::connect(&space.watching(), &WatchAndIngest::fieldChanged, &space.watching(),
                     [&watcherChanges](WatchAndIngest::Field field) {
                         if (field == WatchAndIngest::Field::watcher)
                             ++watcherChanges;
                     });
    const qint64 revision = m_model->summariesRevision();
    m_model->refreshAfterFilePreservation();
    // The copy's path is read on a worker: the GUI thread only asks for it.
    EXPECT_NE(space.publisher().snapshot().refsById.value(refId).currentPath, copy);

    EXPECT_TRUE(test::spinUntil([&] { return space.publisher().snapshot().refsById.value(refId).currentPath == copy; }));
    // Stopped, then started over the references as they are now (read on a worker).
    EXPECT_TRUE(test::spinUntil([&] { return space.watching().watcher() != nullptr; }));
    EXPECT_GE(watcherChanges, 2);
    EXPECT_GT(m_model->summariesRevision(), revision);
}

TEST_F(AppModelPreservationTest, WithoutAnOpenSpaceOnlyTheListIsRefreshed)
{
    ASSERT_FALSE(m_model->coordinator());
    const qint64 revision = m_model->summariesRevision();
    m_model->refreshAfterFilePreservation();
    EXPECT_FALSE(m_model->coordinator());
    EXPECT_GT(m_model->summariesRevision(), revision);
}

} // namespace
} // namespace zelvo
