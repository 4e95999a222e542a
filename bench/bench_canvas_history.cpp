// Canvas history on a large space: recording one step (the capture of every group, card and association), undoing
// it, and the memory that a full undo stack of such snapshots holds.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"

#include "kit/base/ids.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelvo;

namespace {

// Returns the new session's id. Groups are inserted first because the cards take their group ids
// from the list, and `groups` must be at least 1 since the card loop divides by it.
QString seedSpace(const std::shared_ptr<DatabaseQueue> &db, int cards, int groups)
{
    const QString sessionId = SessionStore(db).createSession("Bench", {}, QDateTime::currentDateTimeUtc()).id;
    db->write([&](Database &database) {
        QStringList groupIds;
        // Groups stand in rows of 25, 2000 apart: group 30 gets x 5 * 2000 = 10000 and y 1 * 2000
        // = 2000.
        for (int g = 0; g < groups; ++g) {
            groupIds.append(newIdentifier());
            database.execute("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES (?, ?, 'G', ?, ?, 10, 10)",
                             {groupIds.last(), sessionId, (g % 25) * 2000.0, (g / 25) * 2000.0});
        }
        // Cards are dealt to the groups in turn. With 500 groups, card 1234 goes to group 234 at x
        // 34, y 12, and 10,000 cards give each group 20.
        for (int c = 0; c < cards; ++c) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/bench/file-%1.txt").arg(c);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status) VALUES (?, ?, x'00', ?, ?, 'doc', 'ok')",
                             {ref, sessionId, path, path});
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) VALUES (?, ?, ?, ?, ?, ?)",
                             {newIdentifier(), sessionId, ref, groupIds.at(c % groups), double(c % 100), double(c / 100)});
        }
    });
    return sessionId;
}

/// A rough count of the bytes a snapshot's rows hold on the heap.
qint64 snapshotBytes(const CanvasUndoSnapshot &snapshot)
{
    qint64 bytes = 0;
    // Two bytes per UTF-16 unit of capacity plus a fixed 24 per string, so a 36-character id
    // counts for at least 96 bytes. Strings that share one buffer are counted once per holder,
    // which can put the total above the real use.
    const auto textBytes = [](const QString &text) { return qint64(text.capacity()) * 2 + 24; };
    for (const GroupRecord &group : snapshot.groups)
        bytes += qint64(sizeof(GroupRecord)) + textBytes(group.id) + textBytes(group.sessionId) + textBytes(group.name);
    for (const CardRecord &card : snapshot.cards)
        bytes += qint64(sizeof(CardRecord)) + textBytes(card.id) + textBytes(card.sessionId) + textBytes(card.fileRefId);
    // Associations count by their record size alone; any text they hold is left out.
    bytes += qint64(snapshot.associations.size()) * qint64(sizeof(AssociationRecord));
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 500);
    // A database on disk, so the figures include file access. The directory is declared before the
    // database handle, so it is removed only after that handle is released.
    QTemporaryDir dir;
    const auto db = DatabaseQueue::open(dir.filePath("db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = seedSpace(db, cards, groups);
    const auto coordinator = bench::openCoordinator(db, sessionId);
    const SpaceParts space(coordinator);

    // One recorded step: capture before a one-row edit, then record.
    auto start = bench::Clock::now();
    CanvasStepRow row;
    row.abortValue = "none";
    // The edit runs inside the step's callback, and the returned outcome tells the history to
    // record it. The UPDATE is one statement but shifts every group of the session, so with the
    // defaults 500 rows change between capture and record.
    space.history().step(row, [&] {
        db->write([&](Database &database) { database.execute("UPDATE groups SET x = x + 1 WHERE session_id = ?", {sessionId}); });
        return CanvasStepOutcome::recorded("bench", CanvasOperationKind::MoveGroups);
    });
    const double recordSeconds = bench::secondsSince(start);

    start = bench::Clock::now();
    // The move is a coroutine; waitFor spins an event loop until it finishes, so the application
    // object must exist. One step has been recorded, so cursor 0 is the state before it.
    const bool undone = QCoro::waitFor(space.history().moveCanvasTimelineCursor(0));
    const double undoSeconds = bench::secondsSince(start);

    // Captured only to estimate memory, after both timings are taken, so it adds nothing to them.
    // An empty result is printed as 0 MB.
    const std::optional<CanvasUndoSnapshot> snapshot =
        space.history().captureCanvasSnapshot(QDateTime::currentDateTimeUtc());
    const double perSnapshotMB = snapshot ? double(snapshotBytes(*snapshot)) / (1024.0 * 1024.0) : 0;
    std::printf("canvas history, %d cards in %d groups\n", cards, groups);
    std::printf("  record one step (capture + record): %.3f s\n", recordSeconds);
    std::printf("  undo it (capture head, restore, rebuild): %.3f s (%s)\n", undoSeconds, undone ? "done" : "refused");
    std::printf("  one snapshot: ~%.1f MB; 50 unshared snapshots: ~%.1f MB (entries share unchanged rows)\n", perSnapshotMB, perSnapshotMB * 50);
    // A refused undo fails the run, because its time would then not measure a restore.
    return undone ? 0 : 1;
}
