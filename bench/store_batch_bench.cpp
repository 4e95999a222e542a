// Canvas edits on a large space: 10,000 loose cards beside one group. A drag of two cards out of the group that keeps
// the global stacking renumbers every island, and an undo writes every card back; both must stay a handful of
// statements per edit, never one query per card.

#include "kit/base/ids.h"
#include "kit/database/association_record.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/session_store.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

namespace zelvo {
namespace {

constexpr int kLooseCards = 10000;
constexpr int kGroupedCards = 8;

struct LargeSpace
{
    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    SessionStore store{queue};
    QString space;
    QString group;
    QStringList groupedCards;

    LargeSpace()
    {
        DatabaseManager::migrator().migrate(*queue);
        space = store.createSession(QStringLiteral("bench"), {}, QDateTime::currentDateTimeUtc()).id;
        queue->write([&](Database &db) {
            // Rows are generated inside SQLite so that the fixture takes a moment, not the benchmark's time.
            db.execute(QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1)\n"
                           "INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path,\n"
                           "                       file_type, status)\n"
                           "SELECT printf('F%06d', i), ?, x'00', printf('/bench/%06d', i), printf('/bench/%06d', i),\n"
                           "       'doc', 'ok' FROM n")
                           .arg(kLooseCards + kGroupedCards),
                       {space});
            db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, action, x, y, w, h, z_order)\n"
                                      "VALUES ('GROUP', ?, 'G', 'move', 0, 0, 400, 300, %1)")
                           .arg(kLooseCards / 2),
                       {space});
            db.execute(
                QStringLiteral(
                    "INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order)\n"
                    "SELECT printf('C%06d', CAST(substr(id, 2) AS INTEGER)), ?, id,\n"
                    "       CASE WHEN CAST(substr(id, 2) AS INTEGER) < %1 THEN 'GROUP' END,\n"
                    "       CAST(substr(id, 2) AS INTEGER) % 100 * 180, CAST(substr(id, 2) AS INTEGER) / 100 * 220,\n"
                    "       CAST(substr(id, 2) AS INTEGER)\n"
                    "FROM file_refs WHERE session_id = ?")
                    .arg(kGroupedCards),
                {space, space});
        });
        group = QStringLiteral("GROUP");
        for (int i = 0; i < kGroupedCards; ++i)
            groupedCards.append(QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
    }
};

LargeSpace &largeSpace()
{
    static LargeSpace space;
    return space;
}

/// A drag of two grouped cards out of the group, with the rows from before it that an undo writes back.
struct DragOut
{
    explicit DragOut(LargeSpace &fixture)
        : groups(fixture.store.groups(fixture.space))
        , cards(fixture.store.cards(fixture.space))
        , changes{{fixture.groupedCards.at(2), std::nullopt}, {fixture.groupedCards.at(5), std::nullopt}}
    {
    }

    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
    std::vector<SessionStore::CanvasGroupChange> changes;
};

void BM_DragTwoCardsOutPreservingOrder(benchmark::State &state)
{
    LargeSpace &fixture = largeSpace();
    const DragOut drag(fixture);
    for (auto _ : state) {
        fixture.store.applyCanvasCardMutation({}, {}, drag.changes, true, {}, {}, fixture.space);
        state.PauseTiming();
        fixture.store.restoreCanvasGroupingState(fixture.space, drag.groups, drag.cards, std::nullopt, std::nullopt,
                                                 {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragTwoCardsOutPreservingOrder)->Unit(benchmark::kMillisecond);

void BM_UndoRestore(benchmark::State &state)
{
    LargeSpace &fixture = largeSpace();
    const DragOut drag(fixture);
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store.applyCanvasCardMutation({}, {}, drag.changes, true, {}, {}, fixture.space);
        state.ResumeTiming();
        fixture.store.restoreCanvasGroupingState(fixture.space, drag.groups, drag.cards, std::nullopt, std::nullopt,
                                                 {});
    }
}
BENCHMARK(BM_UndoRestore)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvo

BENCHMARK_MAIN();
