// Reading one space's canvas with 10,000 loose cards: the cards, the groups and the file references the cards show, as
// the space's controller loads them for its snapshot. Each read is one statement whatever the number of cards.

#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/store/session_store.h"

#include <benchmark/benchmark.h>

namespace zelvo {
namespace {

constexpr int kCards = 10000;
constexpr int kGroups = 50;
const QString kSpace = QStringLiteral("S-BENCH");

/// A migrated in-memory database with one space, `kCards` loose cards on as many files, and `kGroups` empty groups
/// (so that the group read has rows to decode). Rows are generated inside SQLite, one statement per table.
std::shared_ptr<DatabaseQueue> canvasDatabase()
{
    static const std::shared_ptr<DatabaseQueue> queue = [] {
        auto created = DatabaseQueue::openInMemory();
        DatabaseManager::migrator().migrate(*created);
        created->write([](Database &db) {
            const QString numbers =
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1)\n");
            db.execute("INSERT INTO sessions (id, name, source_paths, created_at)\n"
                       "VALUES (?, 'bench', '[]', '2024-01-01 00:00:00.000')",
                       {kSpace});
            db.execute(numbers.arg(kCards)
                       + QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path,\n"
                                        "    current_path, file_type, status, size_bytes, mtime)\n"
                                        "SELECT printf('F%06d', i), ?, x'00', 1000 + i,\n"
                                        "    printf('/bench/f-%06d.pdf', i), printf('/bench/f-%06d.pdf', i),\n"
                                        "    'doc', 'ok', 1024, 1700000000000000000\n"
                                        "FROM n"),
                       {kSpace});
            db.execute(numbers.arg(kCards)
                       + QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, x, y, z_order, display_mode,\n"
                                        "    slot_order)\n"
                                        "SELECT printf('C%06d', i), ?, printf('F%06d', i), (i % 100) * 180.0,\n"
                                        "    (i / 100) * 140.0, i + 1, 'normal', 0\n"
                                        "FROM n"),
                       {kSpace});
            db.execute(numbers.arg(kGroups)
                       + QStringLiteral("INSERT INTO groups (id, session_id, name, action, x, y, w, h, z_order)\n"
                                        "SELECT printf('G%03d', i), ?, printf('group %d', i), 'move', 0, 0, 200, 200,\n"
                                        "    20000 + i\n"
                                        "FROM n"),
                       {kSpace});
        });
        return created;
    }();
    return queue;
}

void BM_ReadCards(benchmark::State &state)
{
    const SessionStore store(canvasDatabase());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.cards(kSpace));
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_ReadCards)->Unit(benchmark::kMillisecond);

void BM_ReadGroups(benchmark::State &state)
{
    const SessionStore store(canvasDatabase());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.groups(kSpace));
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_ReadGroups)->Unit(benchmark::kMillisecond);

void BM_ReadRefsForCards(benchmark::State &state)
{
    const SessionStore store(canvasDatabase());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.refsForCards(kSpace));
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_ReadRefsForCards)->Unit(benchmark::kMillisecond);

/// The three reads of one canvas load together.
void BM_ReadCanvas(benchmark::State &state)
{
    const SessionStore store(canvasDatabase());
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.cards(kSpace));
        benchmark::DoNotOptimize(store.groups(kSpace));
        benchmark::DoNotOptimize(store.refsForCards(kSpace));
    }
}
BENCHMARK(BM_ReadCanvas)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvo

BENCHMARK_MAIN();
