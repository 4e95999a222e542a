#pragma once

#include "coordinator_fixture.h"
#include "tests/support/temp_dir.h"

#include "kit/base/path_normalization.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileref/file_ref_store.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <thread>

namespace zelvo::test {

/// A space whose one source folder lies in a temporary folder, watched through real inotify events.
class WatchingFixture : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        source = dir.makeDir("source");
        sessionId = SessionStore(queue).createSession("Space", {source}, at(0)).id;
    }

    /// Runs the event loop until `done` holds or 30 s have passed (no fixed sleeps; the machine may be busy).
    static bool waitFor(const std::function<bool()> &done, int milliseconds = 30000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::yield();
        }
        return true;
    }

    /// Started and settled: the watcher runs and its start-up scan and reconciliation are done.
    std::shared_ptr<SessionCoordinator> openWatching()
    {
        auto coordinator = open();
        coordinator->watching().startWatching();
        EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        return coordinator;
    }

    bool waitPending(const std::shared_ptr<SessionCoordinator> &coordinator, const QString &path)
    {
        if (waitFor([&] { return coordinator->watching().pendingNewFilePaths().contains(path); }))
            return true;
        // What the coordinator was doing, so a failure on a loaded machine says where the file got stuck.
        ADD_FAILURE() << "not offered: " << path.toStdString() << "; exists " << QFileInfo::exists(path)
                      << ", pending " << coordinator->watching().pendingNewFilePaths().size() << ", watcher "
                      << bool(coordinator->watching().watcher()) << ", watch work pending "
                      << coordinator->hasPendingWatchWork()
                      << ", archived " << coordinator->editGate().isArchived();
        return false;
    }

    /// A real reference (with its disk identity) and a card for the file.
    QString addFileWithCard(const QString &path)
    {
        const std::vector<FileRefRecord> refs =
            FileRefStore(queue, sessionId).reuseOrCreateRefs({path}, FileRefStore::ImportScope::FilesOnly);
        SessionStore(queue).addCard(sessionId, refs.front().id, 0, 0);
        return refs.front().id;
    }

    FileRefRecord refById(const QString &id) { return FileRefStore(queue, sessionId).ref(id); }

    int cardCount()
    {
        return int(SessionStore(queue).cards(sessionId).size());
    }

    TempDir dir;
    QString source;
};

} // namespace zelvo::test
