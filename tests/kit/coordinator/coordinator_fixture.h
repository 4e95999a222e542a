#pragma once

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/base/named_pools.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/database/sql_arguments.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/session_store.h"
#include "tests/kit/coordinator/coordinator_field_access.h"
#include "tests/support/opening_heal.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QPromise>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo::test {

/// A migrated in-memory database with one space, small writers of its rows, and coordinators opened on it.
class CoordinatorFixture : public ::testing::Test
{
protected:
    /// Background work of the test ends with it, so none of it runs into the next test.
    void TearDown() override
    {
        NamedPools::drain();
        processEvents();
    }

    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        sessionId = spaces().createSpace("Space", {}, at(0));
    }

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    std::shared_ptr<SessionCoordinator> open(std::optional<PreparedWorkspaceCanvas> prepared = {},
                                             std::shared_ptr<DatabaseQueue> db = {}, QString space = {})
    {
        const bool readHere = !prepared;
        auto coordinator = openUnsettled(std::move(prepared), std::move(db), std::move(space));
        // A space read where it opens heals its group frames on a worker: the tests start from the healed space.
        if (readHere)
            EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        return coordinator;
    }

    /// As `open`, returning as soon as the coordinator is made: what it started on workers as it opened may still run.
    std::shared_ptr<SessionCoordinator> openUnsettled(std::optional<PreparedWorkspaceCanvas> prepared = {},
                                                      std::shared_ptr<DatabaseQueue> db = {}, QString space = {})
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        return SessionCoordinator::create(db ? db : queue, space.isEmpty() ? sessionId : space, at(0), services,
                                          std::move(prepared));
    }


    QString addRef(const QString &path, const QString &status = "ok", const QString &fileType = "doc",
                   std::optional<double> aspect = 1.0)
    {
        return spaces().ref({.space = sessionId,
                           .path = path,
                           .type = fileTypeNamed(fileType),
                           .status = refStatusNamed(status),
                           .aspectRatio = aspect});
    }

    QString addCard(const QString &refId, const std::optional<QString> &groupId = {}, double x = 0, double y = 0,
                    const QString &space = {})
    {
        return spaces().card(
            {.space = space.isEmpty() ? sessionId : space, .ref = refId, .group = groupId, .x = x, .y = y});
    }

    QString addGroup(const QString &kind = "plain", const std::optional<QString> &parentId = {},
                     QRectF frame = QRectF(0, 0, 100, 100), const std::optional<QString> &blockConfig = {})
    {
        return spaces().group({.space = sessionId,
                             .kind = groupKindNamed(kind),
                             .parent = parentId,
                             .frame = frame,
                             .blockConfig = blockConfig ? std::optional(BlockConfig::fromJsonText(*blockConfig))
                                                        : std::nullopt});
    }

    /// A plain group of the space with this name.
    QString group(const QString &name, const std::optional<QString> &parent = {})
    {
        const QString id = addGroup("plain", parent);
        execute("UPDATE groups SET name = ? WHERE id = ?", {name, id});
        return id;
    }

    /// A real file below `work` with a reference and a card of the space; answers the file's path.
    QString fileCard(const TempDir &work, const QString &relative, const std::optional<QString> &groupId,
                     QString *refId = nullptr, QString *cardId = nullptr)
    {
        const QString path = work.writeFile(relative, relative.toUtf8());
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        const QString ref =
            store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
        const QString card = addCard(ref, groupId);
        if (refId)
            *refId = ref;
        if (cardId)
            *cardId = card;
        return path;
    }

    QString addAssociation(const QString &fromRefId, const QString &toRefId, int minute = 0)
    {
        return test::SpaceBuilder(queue).association(
            {.space = sessionId, .from = fromRefId, .to = toRefId, .createdAt = at(minute)});
    }

    void execute(const QString &sql, const SqlArguments &arguments = {}) { spaces().execute(sql, arguments); }

    /// A stand-in for a background ingest: a flow on the coordinator's ingest slot that runs until `placement`
    /// finishes (or is dropped).
    static TaskHandle startStandInIngest(SessionCoordinator &coordinator, QPromise<void> &placement)
    {
        placement.start();
        FlowSlot &ingest = coordinator.watching().ingestFlow();
        return ingest.start([ended = placement.future()](FlowSlot::Flow flow) -> QCoro::Task<void> {
            auto placed = flow.until(ended, FlowSlot::Resume::WhileOwnerLives);
            co_await placed;
        });
    }

    /// Runs the event loop until the stored viewport that the space reads on a worker as it opens is in (30 s at
    /// most; the machine may be busy).
    static bool waitForStoredViewport(SessionCoordinator &coordinator)
    {
        QDeadlineTimer deadline(30000);
        while (coordinator.viewLink().storedViewportReading()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    /// Asks the space to read itself again on its worker and runs the event loop until that snapshot is published
    /// (30 s at most); false when it did not come. Work scheduled through the test's clock runs meanwhile.
    bool reloadOnWorker(SessionCoordinator &coordinator)
    {
        SnapshotPublisher &publisher = coordinator.publisher();
        const qint64 before = publisher.publicationCount();
        SnapshotReloadRequest request;
        request.reason = RebuildReason::SearchSetMayChange;
        publisher.requestReload(std::move(request));
        QDeadlineTimer deadline(30000);
        while (publisher.publicationCount() <= before || publisher.isReloadPending()) {
            if (deadline.hasExpired())
                return false;
            clock->advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        processEvents();
        return true;
    }

    /// Runs the event loop (and work scheduled through the test's clock) until no reload of the space is pending
    /// (30 s at most); false when one still is.
    bool waitForReloads(SessionCoordinator &coordinator)
    {
        QDeadlineTimer deadline(30000);
        while (coordinator.publisher().isReloadPending()) {
            if (deadline.hasExpired())
                return false;
            clock->advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        processEvents();
        return true;
    }

    /// Lets queued work (coalesced signals, finished background reads) run.
    static void processEvents()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    /// The builder of rows over the test's database as it is now (a test may open another one in its set-up).
    SpaceBuilder spaces() const { return SpaceBuilder(queue); }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QString sessionId;
};

} // namespace zelvo::test
