// Opening a large space through the coordinator: construct and load, one rebuild after moving a card, and one
// position-only rebuild. Every part of the load is one statement per table, whatever the number of cards.

#include "kit/base/ids.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace zelvo;

namespace {

constexpr int cardCount = 10000;
constexpr int groupCount = 500;

QString seedSpace(const std::shared_ptr<DatabaseQueue> &db)
{
    const QString sessionId = SessionStore(db).createSession("Bench", {}, QDateTime::currentDateTimeUtc()).id;
    db->write([&](Database &database) {
        QStringList groupIds;
        for (int g = 0; g < groupCount; ++g) {
            const QString id = newIdentifier();
            groupIds.append(id);
            database.execute("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES (?, ?, 'G', ?, ?, 10, 10)",
                             {id, sessionId, (g % 25) * 2000.0, (g / 25) * 2000.0});
        }
        for (int c = 0; c < cardCount; ++c) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/bench/file-%1.jpg").arg(c);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'image', 'ok', 1.5)",
                             {ref, sessionId, path, path});
            // Most cards in groups, laid out in small grids; every twentieth loose.
            const bool loose = c % 20 == 0;
            const int g = c % groupCount;
            const int slot = c / groupCount;
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) VALUES (?, ?, ?, ?, ?, ?)",
                             {newIdentifier(), sessionId, ref, loose ? SqlValue() : SqlValue(groupIds[g]),
                              (g % 25) * 2000.0 + (slot % 5) * 182.0, (g / 25) * 2000.0 + (slot / 5) * 230.0});
        }
    });
    return sessionId;
}

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const auto db = DatabaseQueue::open(folder.filePath("bench.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = seedSpace(db);

    QElapsedTimer timer;
    timer.start();
    const auto coordinator = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    const double open = milliseconds(timer);
    // A second open finds every frame healed by the first.
    timer.restart();
    const auto reopened = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    const double reopen = milliseconds(timer);

    const CardRecord moved = coordinator->publisher().snapshot().cards.first();
    SessionStore(db).updateCardPosition(moved.id, moved.x + 40, moved.y + 40, moved.zOrder, sessionId);
    timer.restart();
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    const double rebuild = milliseconds(timer);
    timer.restart();
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    const double positionOnly = milliseconds(timer);

    std::printf("space: %d cards, %d groups (%lld cards loaded)\n", cardCount, groupCount,
                qlonglong(coordinator->publisher().snapshot().cards.size()));
    std::printf("construct and load (first open, frames healed): %8.1f ms\n", open);
    std::printf("construct and load (healed space):              %8.1f ms\n", reopen);
    std::printf("rebuild after moving one card:                  %8.1f ms\n", rebuild);
    std::printf("position-only rebuild:                          %8.1f ms\n", positionOnly);
    return 0;
}
