// Canvas edits on a large space through the coordinator, each as one recorded step, and the undo of each: moving
// 1,000 selected cards into a group, grouping 500 loose cards, dissolving a 500-card group. Prints the wall time and
// the number of SQL statements of each (an edit must not issue a statement per card). Space size:
// ZELVO_BENCH_EDIT_CARDS (10,000 by default).

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUuid>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

// The trace callback is registered without a context pointer, so the count lives at file scope. It
// must be zeroed before each measured run, which measure() does.
qint64 statementCount = 0;

// SQLite calls this through the trace hook that main() installs for SQLITE_TRACE_STMT alone, so
// each call stands for a statement starting to run. Trigger programs are reported as well, so an
// edit that fires triggers counts higher than the SQL it issues.
int countStatement(unsigned, void *, void *, void *)
{
    ++statementCount;
    return 0;
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

/// Writes the newest entry's captured state back, as the timeline's undo does.
void undoLast(DatabaseQueue &, SessionStore &store, const SpaceParts &coordinator, const QString &sessionId)
{
    // The stack must hold an entry, so call this only after an edit that recorded a step. The
    // entry is read and left in place; main() relies on that when it expects three entries at the
    // end.
    const CanvasUndoEntry entry = coordinator.history().canvasUndoStack().last();
    // This writes straight to the store and not through the history, so the undo is not recorded
    // as a step of its own.
    store.restoreCanvasGroupingState(sessionId, {entry.snapshot.groups.begin(), entry.snapshot.groups.end()},
                                     {entry.snapshot.cards.begin(), entry.snapshot.cards.end()},
                                     std::vector<AssociationRecord>(entry.snapshot.associations.begin(),
                                                                    entry.snapshot.associations.end()),
                                     std::nullopt, {});
    // The store was changed behind the coordinator, so the rebuild has to follow the restore. It
    // runs inside the measured call, and its time and statements belong to the undo's figures.
    coordinator.publisher().rebuild(RebuildReason::SearchSetMayChange);
}

template<typename Run>
void measure(const char *name, Run &&run)
{
    statementCount = 0;
    const auto start = Clock::now();
    run();
    std::printf("%-44s %8.3f s %8lld statements\n", name, secondsSince(start), qlonglong(statementCount));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cardCount = intFromEnvironment("ZELVO_BENCH_EDIT_CARDS", 10'000);

    // With the database in memory, disk speed stays out of the timings.
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*db);
    SessionStore store(db);
    store.resolveLanguageAnchor(CanonicalLanguage::English);
    const QString sessionId = store.createSession("Bench", {}, QDateTime::currentDateTimeUtc()).id;
    const QString targetGroup = newId(), fullGroup = newId();
    QStringList cardIds;
    db->write([&](Database &database) {
        // Both groups lie left of the cards, at x -5000 and -10000, while the cards start at x 0.
        for (const QString &id : {targetGroup, fullGroup})
            database.execute("INSERT INTO groups (id, session_id, name, kind, x, y, w, h) "
                             "VALUES (?, ?, 'G', 'plain', ?, 0, 400, 400)",
                             {id, sessionId, id == targetGroup ? -5000.0 : -10000.0});
        // Cards fill rows of 100, with steps of 200 across and 250 down: card 1234 lands at x 34 *
        // 200 = 6800, y 12 * 250 = 3000.
        for (int i = 0; i < cardCount; ++i) {
            const QString refId = newId(), cardId = newId();
            const QString path = QStringLiteral("/bench/%1.png").arg(i);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'image', 'ok', 1.0)",
                             {refId, sessionId, path, path});
            // Cards 0 to 499 fill the group dissolved last and the rest start loose. The edits
            // below use separate slices, 500 to 1499 and 2000 to 2499, so the space needs at least
            // 2,500 cards for them to be full.
            const bool inFull = i < 500;
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)",
                             {cardId, sessionId, refId, inFull ? SqlValue(fullGroup) : SqlValue(),
                              (i % 100) * 200.0, (i / 100) * 250.0, i});
            cardIds.append(cardId);
        }
        // Tracing is set per connection, on the one that did the seeding, and is switched on after
        // the inserts so they are not traced.
        sqlite3_trace_v2(database.handle(), SQLITE_TRACE_STMT, countStatement, nullptr);
    });

    // Declared before the coordinator so that it is destroyed after it.
    SpaceServices services;
    const SpaceParts coordinator(bench::openCoordinator(db, sessionId, services));
    std::printf("space of %d cards\n", cardCount);

    const QStringList selected = cardIds.mid(500, 1000);
    measure("move 1,000 selected cards into a group", [&] { coordinator.cardEditing().moveCards(selected, targetGroup); });
    measure("  undo", [&] { undoLast(*db, store, coordinator, sessionId); });

    const QStringList loose = cardIds.mid(2000, 500);
    measure("group 500 loose cards", [&] {
        coordinator.groupEditing().createGroupSelecting(QSet<QString>(loose.begin(), loose.end()));
    });
    measure("  undo", [&] { undoLast(*db, store, coordinator, sessionId); });

    measure("dissolve a 500-card group", [&] { coordinator.groupEditing().dissolveGroup(fullGroup); });
    measure("  undo", [&] { undoLast(*db, store, coordinator, sessionId); });
    std::printf("recorded steps: %lld\n", qlonglong(coordinator.history().canvasUndoStack().size()));
    // Each edit must record exactly one step however many cards it touches, and the undos must add
    // none. Only this decides the exit code; times and statement counts are just printed.
    return coordinator.history().canvasUndoStack().size() == 3 ? 0 : 1;
}
