#pragma once

// Checks that a canvas edit worked on the rows kept between edits: what it published is what a reload gives, the rows
// kept for the next edit are what a full read gives, and it published once without reading a whole table.

#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace zelvo::test {

/// What a full reload of the space gives, compared with what the coordinator published.
inline void expectPublishedEqualsReload(const SessionCoordinator &coordinator, const std::shared_ptr<DatabaseQueue> &queue,
                                 const QString &sessionId)
{
    const CanvasSnapshot published = coordinator.publisher().snapshot();
    const CanvasSnapshot reloaded = SnapshotPublisher::loadSnapshot(queue, sessionId);
    EXPECT_EQ(published.cards, reloaded.cards);
    EXPECT_EQ(published.groups, reloaded.groups);
    EXPECT_EQ(published.refsById, reloaded.refsById);
    EXPECT_EQ(published.spaceCountByRefId, reloaded.spaceCountByRefId);
    EXPECT_EQ(published.associations, reloaded.associations);
    EXPECT_EQ(published.relationGroups, reloaded.relationGroups);
}

/// The rows kept for the next edit, compared with a full read; the edit's own writes need no read of the whole space
/// to be known.
inline void expectKeptRowsEqualAFullRead(SessionCoordinator &coordinator, const std::shared_ptr<DatabaseQueue> &queue,
                                  const QString &sessionId)
{
    CanvasRowCache &kept = coordinator.publisher().canvasRows();
    const qint64 fullReads = kept.fullReadCount();
    const CanvasUndoSnapshot rows = kept.rows();
    EXPECT_EQ(kept.fullReadCount(), fullReads) << "the rows were read afresh instead of kept";
    const CanvasUndoSnapshot fresh =
        queue->read([&](Database &db) { return readCanvasUndoSnapshot(db, sessionId, QDateTime()); });
    EXPECT_EQ(rows.groups, fresh.groups);
    EXPECT_EQ(rows.cards, fresh.cards);
    EXPECT_EQ(rows.associations, fresh.associations);
}

/// What an edit cost: the snapshots it published, and the statements of this thread outside a write that read a
/// whole table of the space (what the store reads inside its own writes is the write's business).
struct EditFootprint
{
    int publications = 0;
    int wholeSpaceReads = 0;
};

struct ReadCounter
{
    std::thread::id thread = std::this_thread::get_id();
    std::atomic<int> reads = 0;
};

inline int countWholeSpaceRead(unsigned, void *context, void *statement, void *)
{
    auto &counter = *static_cast<ReadCounter *>(context);
    auto *prepared = static_cast<sqlite3_stmt *>(statement);
    const char *sql = sqlite3_sql(prepared);
    const QByteArray text(sql ? sql : "");
    if (std::this_thread::get_id() == counter.thread
        && sqlite3_txn_state(sqlite3_db_handle(prepared), "main") != SQLITE_TXN_WRITE && text.startsWith("SELECT")
        && (text.contains("FROM cards WHERE session_id = ?") || text.contains("FROM groups WHERE session_id = ?")
            || text.contains("FROM file_refs WHERE session_id = ?"))
        && !text.contains(" AND id "))
        ++counter.reads;
    return 0;
}

/// Runs the edit on rows kept from before it, as after an earlier edit (`keepRowsFirst`; else on what the coordinator
/// kept by itself), and tells what it cost.
inline EditFootprint footprintOf(SessionCoordinator &coordinator, const std::shared_ptr<DatabaseQueue> &queue,
                          const std::function<void()> &edit, bool keepRowsFirst = true)
{
    if (keepRowsFirst)
        coordinator.publisher().canvasRows().rows();
    EditFootprint footprint;
    ReadCounter counter;
    const QMetaObject::Connection connection =
        QObject::connect(&coordinator.publisher(), &SnapshotPublisher::fieldChanged,
                         [&](SnapshotPublisher::Field field) {
                             if (field == SnapshotPublisher::Field::snapshot)
                                 ++footprint.publications;
                         });
    queue->inDatabase(
        [&](Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, countWholeSpaceRead, &counter); });
    edit();
    queue->inDatabase([](Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    QObject::disconnect(connection);
    footprint.wholeSpaceReads = counter.reads;
    return footprint;
}

/// An edit publishes once, a snapshot made from the rows it holds: no table of the space is read whole for it.
inline void expectOnePublicationWithoutWholeSpaceReads(const EditFootprint &footprint)
{
    EXPECT_EQ(footprint.publications, 1);
    EXPECT_EQ(footprint.wholeSpaceReads, 0);
}

} // namespace zelvo::test
