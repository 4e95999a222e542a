// The file flows of an open space, through the coordinator on real folders:
// - the preflight of 5,000 files in 200 groups, 500 of them in duplicate relations: time until the draft is
//   published, and the longest turn of the GUI thread meanwhile (target under 16 ms);
// - applying 1,000 same-volume moves until the result page shows, beside `mv -t` of as many other files of the same
//   sizes;
// - exporting 1 GiB of selected cards, beside `cp -r` of a folder of the same files (and `cp -r` + `sync`: the
//   export syncs each copy before it reports it).
//
// Sizes: ZELVO_BENCH_AUDIT_FILES (5,000), ZELVO_BENCH_AUDIT_GROUPS (200), ZELVO_BENCH_AUDIT_RELATIONS (500),
// ZELVO_BENCH_AUDIT_MOVES (1,000), ZELVO_BENCH_AUDIT_EXPORT_MIB (1,024). The folders live under $TMPDIR.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_turn_probe.h"

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/relation_group_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/relations/relation_store.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

// Uppercase and without braces; makeSpace uses it for the ids of the group and card rows it
// inserts by hand.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Creates one file of `size` bytes, each byte `fill`. O_EXCL makes an existing path a failure, so
// every benchmark needs a folder without earlier files. A size of 0 skips the loop and leaves an
// empty file.
bool writeFile(const QString &path, qint64 size, char fill)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    // The block is never larger than the file nor than 1 MiB: a 1,024-byte file is one write, a 16
    // MiB file writes the same 1 MiB block sixteen times.
    const QByteArray block(int(qMin<qint64>(size, 1 << 20)), fill);
    qint64 left = size;
    bool ok = true;
    while (ok && left > 0) {
        const qint64 chunk = qMin<qint64>(left, block.size());
        // A short write counts as a failure and ends the loop; the rest is not retried.
        ok = ::write(fd, block.constData(), size_t(chunk)) == chunk;
        left -= chunk;
    }
    // The close stands before `ok` so that the descriptor is released even after a failed write,
    // and an error that only the close reports still fails the file.
    return ::close(fd) == 0 && ok;
}

/// `count` files of `size` bytes in `folder`, named `<prefix>-<n>.txt`; empty when one cannot be written.
QStringList writeFiles(const QString &folder, const QString &prefix, int count, qint64 size)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1-%2.txt").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
        // The fill letter goes round a to z, so neighbouring files differ in content while files
        // 26 apart, such as 0 and 26, are equal.
        if (!writeFile(path, size, char('a' + i % 26))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return {};
        }
        paths.append(path);
    }
    return paths;
}

/// Runs `program arguments... files...` in chunks small enough for the argument list; false on any failure.
bool runInChunks(const QString &program, const QStringList &arguments, const QStringList &files = {})
{
    constexpr int kChunk = 2000;
    // The lower bound of 1 gives an empty file list one pass, which is how `sync` and `cp -r` run
    // here without files. With 5,000 files the starts are 0, 2,000 and 4,000, so three processes
    // run one after another.
    for (qsizetype start = 0; start < qMax<qsizetype>(files.size(), 1); start += kChunk) {
        QProcess process;
        process.start(program, arguments + files.mid(start, kChunk));
        // Waits without a time limit and without turning the event loop. The wait also returns
        // false when the program could not be started.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
            return false;
        }
    }
    return true;
}

/// Turns the event loop until `done` holds; false after ten minutes.
bool settleUntil(const std::function<bool()> &done)
{
    const auto start = Clock::now();
    // The condition is tested before the first turn, so one that already holds returns at once
    // with no event processed.
    while (!done()) {
        if (secondsSince(start) > 600)
            return false;
        // Handles events for at most about 5 ms before the condition is looked at again; the yield
        // after it lets worker threads run while the loop is idle.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    return true;
}

/// A space over `files`, with `groups` groups named "Group <n>" holding the cards in turn, and `outFolder` as the
/// folder under which groups get their default destinations.
struct BenchSpace
{
    std::shared_ptr<DatabaseQueue> queue;
    QString sessionId;
    std::vector<FileRefRecord> refs;
    // Filled in the order of `refs`: cardIds[i] is the card that shows refs[i].
    QStringList cardIds;
};

// Builds the database contents before any coordinator opens it. The session comes first because
// the file refs, groups and cards all carry its id.
BenchSpace makeSpace(const QString &databasePath, const QString &sourceFolder, const QString &outFolder,
                     const QStringList &files, int groups)
{
    BenchSpace space;
    space.queue = DatabaseManager::makeQueue(databasePath);
    SessionStore sessions(space.queue);
    space.sessionId =
        sessions.createSession(QStringLiteral("Bench"), {sourceFolder}, QDateTime::currentDateTimeUtc()).id;
    sessions.setBaseDir(space.sessionId, outFolder);
    FileRefStore refStore(space.queue, space.sessionId);
    // The extractor answers nothing for each file, which keeps metadata reading out of the setup.
    refStore.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
    space.refs = refStore.reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly);

    QStringList groupIds;
    for (int g = 0; g < groups; ++g)
        groupIds << newId();
    // All groups and cards go in through one write call, groups first since the cards name their
    // ids.
    space.queue->write([&](Database &db) {
        // Groups lie in rows of 20, with a pitch of 1200 by 1400 that leaves a gap of 100 around
        // their 1100 by 1300 size. Group 45 has g = 44 and lands at x = 4800, y = 2800.
        for (int g = 0; g < groups; ++g)
            db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, kind, x, y, w, h) "
                                      "VALUES (?, ?, ?, 'plain', ?, ?, 1100, 1300)"),
                       {groupIds[g], space.sessionId, QStringLiteral("Group %1").arg(g + 1), (g % 20) * 1200.0,
                        (g / 20) * 1400.0});
        for (size_t i = 0; i < space.refs.size(); ++i) {
            const QString id = newId();
            space.cardIds << id;
            // Card i goes to group i modulo `groups`: with 200 groups, card 205 joins index 5.
            // With no groups the column is null, which also avoids a modulo by zero. Positions
            // repeat every 36 cards: card 40 gets x = 720, y = 0, as card 4 does.
            db.execute(QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {id, space.sessionId, space.refs[i].id,
                        groups > 0 ? SqlValue(groupIds[int(i) % groups]) : SqlValue(), double(i % 6) * 180.0,
                        double(i / 6 % 6) * 200.0});
        }
    });
    return space;
}

SpaceParts openSpace(const BenchSpace &space)
{
    return SpaceParts(bench::openCoordinator(space.queue, space.sessionId));
}

// Succeeds only when a draft with at least one item was published; the times are printed and never
// decide the result.
bool benchPreflight(const QString &root, int fileCount, int groupCount, int relationCount)
{
    const QStringList files = writeFiles(root + QStringLiteral("/src"), QStringLiteral("f"), fileCount, 1024);
    if (files.isEmpty())
        return false;
    const BenchSpace space = makeSpace(root + QStringLiteral("/db.sqlite"), root + QStringLiteral("/src"),
                                       root + QStringLiteral("/out"), files, groupCount);
    const RelationStore relations(space.queue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Relation r pairs files 2r and 2r + 1, so no file is in two relations; 500 relations cover
    // files 0 to 999. The bound stops at the last full pair: five files give two relations at
    // most. The pairs are declared here, not found by comparing contents.
    for (int r = 0; r < relationCount && 2 * r + 1 < int(space.refs.size()); ++r)
        relations.upsert(RelationGroupRecord::Kind::Duplicate, QStringLiteral("bench-%1").arg(r),
                         QStringLiteral("same content"), std::nullopt,
                         {{space.refs[size_t(2 * r)].id, std::nullopt}, {space.refs[size_t(2 * r + 1)].id, std::nullopt}},
                         now, [] { return true; });

    const SpaceParts coordinator = openSpace(space);
    Audit &audit = coordinator.audit();
    // The space's own opening work (the first snapshot, the relation scan it schedules) is not the preflight's:
    // it lands first.
    const qsizetype cardCount = qsizetype(space.cardIds.size());
    if (!settleUntil([&] { return coordinator.publisher().snapshot().cards.size() == cardCount; }))
        return false;
    QElapsedTimer opening;
    opening.start();
    // The result needs no check, because the three-second limit makes the condition true even when
    // no scan is reported.
    settleUntil([&] { return coordinator.related().relationScanGeneration() > 0 || opening.elapsed() > 3000; });
    // Made only after the opening work has settled, so that its turns do not count towards the
    // longest turn.
    bench::TurnProbe probe;
    const auto start = Clock::now();
    // The wait below tests preflightLoading() at once, so the timing relies on the flag being set
    // when this call returns.
    audit.buildPreflight(PlanBuilder::FSProbe::live());
    if (!settleUntil([&] { return !audit.preflightLoading(); }))
        return false;
    const double seconds = secondsSince(start);
    // A missing draft counts as zero items and fails the benchmark.
    const size_t items = audit.preflightDraft() ? audit.preflightDraft()->items.size() : 0;
    std::printf("preflight of %d files in %d groups with %d relation groups: %.3f s to publication (%zu items), "
                "longest GUI-thread turn %.1f ms (target under 16 ms)\n",
                fileCount, groupCount, relationCount, seconds, items, probe.longestMilliseconds());
    return items > 0;
}

bool benchMoves(const QString &root, int count)
{
    const QStringList files = writeFiles(root + QStringLiteral("/src"), QStringLiteral("m"), count, 4096);
    // The peer files lie outside the space's source folder, so `mv` and the apply never touch each
    // other's files.
    const QStringList peerFiles = writeFiles(root + QStringLiteral("/mv-src"), QStringLiteral("p"), count, 4096);
    if (files.isEmpty() || peerFiles.isEmpty())
        return false;
    const BenchSpace space = makeSpace(root + QStringLiteral("/db.sqlite"), root + QStringLiteral("/src"),
                                       root + QStringLiteral("/out"), files, 10);
    const SpaceParts coordinator = openSpace(space);
    Audit &audit = coordinator.audit();
    audit.buildPreflight(PlanBuilder::FSProbe::live());
    // Building the plan is not timed, but applying needs its draft, so both the end of loading and
    // the draft are required.
    if (!settleUntil([&] { return !audit.preflightLoading(); }) || !audit.preflightDraft())
        return false;

    bench::TurnProbe probe;
    auto start = Clock::now();
    bool finished = false;
    std::optional<ApplyEngine::ExecutionReport> report;
    // The closure stays a named local because the coroutine reaches its captures through it after
    // the first suspension. A temporary closure would be gone by then.
    auto run = [&]() -> QCoro::Task<void> {
        report = co_await audit.applyPreflight();
        finished = true;
    };
    // A QCoro task starts at the call and runs to its first suspension here, which is why the
    // clock is read before it.
    auto task = run();
    // The awaited call returning is not enough: the measured end is the moment the result page is
    // also showing.
    if (!settleUntil([&] { return finished && audit.auditPage() == AuditPage::Result; }))
        return false;
    const double applySeconds = secondsSince(start);
    const int moved = audit.applyResultSummary() ? audit.applyResultSummary()->done : 0;

    // `mv -t` needs an existing directory; making it before the clock restarts keeps it out of the
    // figure.
    QDir().mkpath(root + QStringLiteral("/mv-dest"));
    start = Clock::now();
    if (!runInChunks(QStringLiteral("mv"), {QStringLiteral("-t"), root + QStringLiteral("/mv-dest")}, peerFiles))
        return false;
    const double mvSeconds = secondsSince(start);
    std::printf("%d same-volume moves to the result page: %.3f s (%d moved, longest GUI-thread turn %.1f ms), "
                "mv -t %.3f s, ratio %.2fx\n",
                count, applySeconds, moved, probe.longestMilliseconds(), mvSeconds, applySeconds / mvSeconds);
    // Every move must be reported done; a missing summary counts as 0 and fails.
    return moved == count;
}

bool benchExport(const QString &root, int mib)
{
    constexpr qint64 kFileBytes = 16 << 20;
    // Rounds down to whole 16 MiB files, with at least one: 1,024 MiB gives 64 files, 100 MiB
    // gives 6 (printed as 96 MiB), and 5 MiB still gives one.
    const int count = qMax(1, int((qint64(mib) << 20) / kFileBytes));
    const QStringList files = writeFiles(root + QStringLiteral("/src"), QStringLiteral("e"), count, kFileBytes);
    if (files.isEmpty())
        return false;
    // Zero groups leaves every card ungrouped; the export goes by the selected card ids.
    const BenchSpace space = makeSpace(root + QStringLiteral("/db.sqlite"), root + QStringLiteral("/src"),
                                       root + QStringLiteral("/out"), files, 0);
    const SpaceParts coordinator = openSpace(space);
    const QSet<QString> cards(space.cardIds.begin(), space.cardIds.end());
    const QString target = root + QStringLiteral("/export");
    QDir().mkpath(target);
    // Flushes the freshly written source files first, so that their pending writes do not weigh on
    // the timed export.
    runInChunks(QStringLiteral("sync"), {});

    bench::TurnProbe probe;
    auto start = Clock::now();
    bool finished = false;
    bool copied = false;
    auto run = [&]() -> QCoro::Task<void> {
        const auto report = co_await coordinator.transfers().exportSelection(cards, target, {});
        // An empty report means failure, which is checked once the wait has ended.
        copied = report.has_value();
        finished = true;
    };
    auto task = run();
    if (!settleUntil([&] { return finished; }) || !copied)
        return false;
    const double exportSeconds = secondsSince(start);

    start = Clock::now();
    // `cp-dest` must not exist yet: `cp -r` then makes it the copy itself instead of putting a
    // `src` folder inside it.
    if (!runInChunks(QStringLiteral("cp"), {QStringLiteral("-r"), root + QStringLiteral("/src"),
                                            root + QStringLiteral("/cp-dest")}))
        return false;
    const double cpSeconds = secondsSince(start);
    if (!runInChunks(QStringLiteral("sync"), {}))
        return false;
    // The clock is not restarted after `cp`, so this includes the copy: 0.5 s of `cp` and 1.5 s of
    // `sync` print as 0.5 s and 2.0 s.
    const double cpSyncSeconds = secondsSince(start);
    std::printf("export of %d MiB (%d files): %.3f s (longest GUI-thread turn %.1f ms), cp -r %.3f s (ratio %.2fx), "
                "cp -r + sync %.3f s (ratio %.2fx)\n",
                count * int(kFileBytes >> 20), count, exportSeconds, probe.longestMilliseconds(), cpSeconds,
                exportSeconds / cpSeconds, cpSyncSeconds, exportSeconds / cpSyncSeconds);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = intFromEnvironment("ZELVO_BENCH_AUDIT_FILES", 5000);
    const int groups = intFromEnvironment("ZELVO_BENCH_AUDIT_GROUPS", 200);
    const int relations = intFromEnvironment("ZELVO_BENCH_AUDIT_RELATIONS", 500, 0);
    const int moves = intFromEnvironment("ZELVO_BENCH_AUDIT_MOVES", 1000);
    const int exportMib = intFromEnvironment("ZELVO_BENCH_AUDIT_EXPORT_MIB", 1024);

    bool ok = true;
    {
        // Each benchmark has its own temporary folder, removed at the end of its block, so the
        // fixed names inside never collide.
        QTemporaryDir root;
        ok = root.isValid() && benchPreflight(root.path(), files, groups, relations) && ok;
    }
    {
        QTemporaryDir root;
        // `ok` stands last in the chain so that this benchmark runs even when an earlier one
        // failed, while that failure is still kept for the exit status.
        ok = root.isValid() && benchMoves(root.path(), moves) && ok;
    }
    {
        QTemporaryDir root;
        ok = root.isValid() && benchExport(root.path(), exportMib) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "a benchmark failed\n");
    return ok ? 0 : 1;
}
