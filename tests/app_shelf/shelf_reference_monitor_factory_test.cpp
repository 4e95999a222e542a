// The panel model with the shelf's real reference monitor: a file renamed by another program shows under its new
// name.

#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_reference_monitor_factory.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_store.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

// Wraps a task without a result in one that yields true, so that the test can put the wait inside
// ASSERT_TRUE. The model is passed as a plain pointer and has to live until the task is done.
QCoro::Task<bool> shelfMonitorFactoryStartWatching(ShelfPanelModel *model)
{
    QCoro::Task<void> starting = model->startWatchingFileReferences();
    co_await starting;
    co_return true;
}

TEST(ShelfReferenceMonitorFactory, ThePanelFollowsAFileRenamedByAnotherProgram)
{
    test::TempDir dir;
    std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    // The tables have to exist before the stores below write to them.
    DatabaseManager::migrator().migrate(*db);
    // The model keeps a pointer to this, so it must outlive the model, which is reset before the
    // test ends.
    Preferences defaults(dir.filePath(QStringLiteral("prefs.conf")));
    const QString original = dir.writeFile(QStringLiteral("held/notes.txt"), "n");
    const FileRefRecord ref = FileRefStore(db, std::nullopt)
                                  .reuseOrCreateRefs(QStringList{original}, FileRefStore::ImportScope::FilesOnly)
                                  .at(0);
    // Queued before the model loads, so the first reload already finds the one entry that the test
    // looks at.
    ShelfStore(db).enqueue(QStringList{ref.id}, std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());

    ShelfPanelModel::Dependencies deps;
    deps.db = db;
    deps.defaults = &defaults;
    deps.canCreateOrder = [] { return true; };
    deps.ownerSessionID = [] { return std::optional<QString>(); };
    deps.makeReferenceMonitor = &makeShelfReferenceMonitor;
    auto model = std::make_unique<ShelfPanelModel>(std::move(deps));
    // Loading comes first, so that the entry is in place when watching starts.
    ASSERT_TRUE(test::waitForTask(model->reload()));
    ASSERT_TRUE(test::waitForTask(shelfMonitorFactoryStartWatching(model.get())));

    const QString renamed = dir.filePath(QStringLiteral("held/notes (final).txt"));
    ASSERT_TRUE(QFile::rename(original, renamed));
    // The spy only wakes the loop early. The loop tests the path itself, so a signal that came
    // sooner is not missed; 600 waits of 100 ms give it at most about a minute.
    QSignalSpy changed(model.get(), &ShelfPanelModel::fileReferencesChanged);
    // Generous: a loaded machine may hold the monitor's thread back; the speed goal lives in the benchmark.
    for (int i = 0; i < 600 && model->entries().at(0).fileRef.currentPath != renamed; ++i)
        changed.wait(100);
    EXPECT_EQ(model->entries().at(0).fileRef.currentPath, renamed);

    // Watching stops while the model still exists; only then is the model destroyed.
    model->stopWatchingFileReferences();
    model.reset();
    // Lets pool work finish before the database and the directory go away; the event rounds after
    // it deliver what that work has posted to this thread.
    NamedPools::drain();
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

} // namespace
} // namespace zelvo
