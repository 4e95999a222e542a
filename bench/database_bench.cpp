// Opening and migrating databases: a new database through all migrations, and large databases of an old schema up to
// the current one. Every migration must stay linear in the rows it touches; these figures show when one is not.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace zelvo {
namespace {

constexpr int kSpaces = 10;

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString scratchPath(const QString &name)
{
    return scratch().filePath(name);
}

/// Rows are generated inside SQLite in one statement per table, so that building the fixtures takes seconds.
const char *const kNumbers = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1)\n";

void insertSpaces(Database &db)
{
    db.execute(QString::fromLatin1(kNumbers).arg(kSpaces)
               + QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at)\n"
                                "SELECT printf('S%02d', i), printf('space %d', i), '[]',\n"
                                "       printf('2023-01-%02d 00:00:00.000', i + 1) FROM n"));
}

/// `count` file references with distinct paths (except 100 pairs that share one, in two spaces), half of them typed
/// "other" with names that now infer a known type.
void insertFileRefs(Database &db, int count)
{
    db.execute(QString::fromLatin1(kNumbers).arg(count)
               + QStringLiteral(
                   "INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path, current_path,\n"
                   "                       file_type, status, size_bytes, mtime)\n"
                   "SELECT printf('F%06d', i), printf('S%02d', i % 10), x'00', 1000000 + i, path, path,\n"
                   "       CASE WHEN i % 2 = 0 THEN 'other' ELSE 'doc' END, 'ok', 1024,\n"
                   "       1700000000000000000 + i * 1000000000\n"
                   "FROM (SELECT i, printf('/bench/missing/%d/file-%06d.%s', i % 10,\n"
                   "                       CASE WHEN i < 200 AND i % 2 = 1 THEN i - 1 ELSE i END,\n"
                   "                       CASE i % 4 WHEN 0 THEN 'jpg' WHEN 1 THEN 'pdf' WHEN 2 THEN 'mp3'\n"
                   "                       ELSE 'bin' END) AS path FROM n)"));
}

/// The database of an old build at "v14": `count` file references and as many cards, one group per 20 cards (a
/// third of them top-level, the rest their children, two each); a card in twenty is loose.
QString v14Template(int count)
{
    const QString file = scratchPath(QStringLiteral("v14-template-%1.sqlite").arg(count));
    if (QFile::exists(file))
        return file;
    const int groups = count / 20 * 3;
    const int roots = groups / 3;
    auto queue = DatabaseQueue::open(file);
    DatabaseManager::migrator().migrate(*queue, QStringLiteral("v14"));
    queue->write([&](Database &db) {
        insertSpaces(db);
        insertFileRefs(db, count);
        db.execute(QString::fromLatin1(kNumbers).arg(groups)
                   + QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h, parent_id)\n"
                                    "SELECT printf('G%05d', i), printf('S%02d', i % 10), 'group', 0, 0, 100, 100,\n"
                                    "       CASE WHEN i < :roots THEN NULL ELSE printf('G%05d', i % :roots) END\n"
                                    "FROM n"),
                   SqlNamedArguments{{QStringLiteral(":roots"), roots}});
        db.execute(QString::fromLatin1(kNumbers).arg(count)
                   + QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order)\n"
                                    "SELECT printf('C%06d', i), printf('S%02d', i % 10), printf('F%06d', i),\n"
                                    "       CASE WHEN i % 20 = 0 THEN NULL ELSE printf('G%05d', i % :groups) END,\n"
                                    "       i % 300, i / 300, i FROM n"),
                   SqlNamedArguments{{QStringLiteral(":groups"), groups}});
    });
    return file;
}

/// A database at "v35" whose `count` cards sit in calendar blocks: one block per 50 cards, each with ten child
/// groups; half the cards directly in a block, half in a child group; due dates on every file.
QString v35CalendarTemplate(int count)
{
    const QString file = scratchPath(QStringLiteral("v35-template-%1.sqlite").arg(count));
    if (QFile::exists(file))
        return file;
    const int blocks = count / 50;
    auto queue = DatabaseQueue::open(file);
    DatabaseManager::migrator().migrate(*queue, QStringLiteral("v35"));
    queue->write([&](Database &db) {
        insertSpaces(db);
        insertFileRefs(db, count);
        db.execute(QStringLiteral("UPDATE file_refs SET due_date = printf('2024-%02d-%02d',\n"
                                  "    CAST(substr(id, 2) AS INTEGER) % 12 + 1, CAST(substr(id, 2) AS INTEGER) % 28 + 1)"));
        db.execute(QString::fromLatin1(kNumbers).arg(blocks * 11)
                   + QStringLiteral(
                       "INSERT INTO groups (id, session_id, name, x, y, w, h, parent_id, kind, block_config)\n"
                       "SELECT printf('G%05d', i), printf('S%02d', i % 10), 'group', 0, 0, 100, 100,\n"
                       "       CASE WHEN i < :blocks THEN NULL ELSE printf('G%05d', i % :blocks) END,\n"
                       "       CASE WHEN i < :blocks THEN 'calendar' ELSE 'plain' END,\n"
                       "       CASE WHEN i < :blocks THEN\n"
                       "         '{\"calendar\":{\"mode\":\"month\",\"weekStart\":\"2024-03-01\"},\"stages\":[]}'\n"
                       "       END\n"
                       "FROM n"),
                   SqlNamedArguments{{QStringLiteral(":blocks"), blocks}});
        db.execute(QString::fromLatin1(kNumbers).arg(count)
                   + QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y, z_order)\n"
                                    "SELECT printf('C%06d', i), printf('S%02d', i % 10), printf('F%06d', i),\n"
                                    "       CASE WHEN i % 2 = 0 THEN printf('G%05d', i % :blocks)\n"
                                    "            ELSE printf('G%05d', :blocks + i % (:blocks * 10)) END,\n"
                                    "       0, 0, i FROM n"),
                   SqlNamedArguments{{QStringLiteral(":blocks"), blocks}});
    });
    return file;
}

/// Copies a template (untimed), then times migrating the copy to the end.
void migrateCopies(benchmark::State &state, const QString &templatePath)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = scratchPath(QStringLiteral("copy-%1.sqlite").arg(round++));
        QFile::remove(copy);
        if (!QFile::copy(templatePath, copy)) {
            state.SkipWithError("cannot copy the template database");
            break;
        }
        auto queue = DatabaseQueue::open(copy);
        state.ResumeTiming();

        DatabaseManager::migrator().migrate(*queue);

        state.PauseTiming();
        queue.reset();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}

void BM_OpenFreshDatabase(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        const QString file = scratchPath(QStringLiteral("fresh-%1.sqlite").arg(round++));
        auto queue = DatabaseQueue::open(file);
        DatabaseManager::migrator().migrate(*queue);
        state.PauseTiming();
        queue.reset();
        QFile::remove(file);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFreshDatabase)->Unit(benchmark::kMillisecond);

// The argument is the number of file references and of cards; the time should grow in proportion to it.
void BM_MigrateV14ToV41(benchmark::State &state)
{
    migrateCopies(state, v14Template(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MigrateV14ToV41)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MigrateV35CalendarBlocksToV41(benchmark::State &state)
{
    migrateCopies(state, v35CalendarTemplate(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MigrateV35CalendarBlocksToV41)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zelvo

BENCHMARK_MAIN();
