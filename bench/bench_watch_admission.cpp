// The admission of watched files in a space of 20,000 references while snapshots are published between the
// batches: each of 26 publications brings a few new cards (150 in all), and a batch of 150 watched paths is then
// filtered. Timed both ways the decisions can take in a snapshot: by walking every reference it holds, and by
// following the changes it carries against the snapshot noted before (at its publication, or at the batch).
//
// Switches: ZELVO_BENCH_ADMISSION_REFS=N references in the space (default 20000).

#include "bench/bench_figures.h"

#include "kit/base/ids.h"
#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace zelvo;

namespace {

constexpr int kPublications = 26;
constexpr int kAddedPerPublication = 6;
constexpr int kBatch = 150;

void addCard(CanvasSnapshot &snapshot, const QString &source, int index)
{
    FileRefRecord ref;
    ref.id = QStringLiteral("REF-%1").arg(index);
    ref.currentPath = QStringLiteral("%1/file-%2.jpg").arg(source).arg(index);
    snapshot.refsById.insert(ref.id, ref);
    CardRecord card;
    card.id = QStringLiteral("CARD-%1").arg(index);
    card.fileRefId = ref.id;
    snapshot.cards.append(card);
}

/// The snapshots as the publisher hands them out: each names its serial and its changes against the one before.
std::vector<CanvasSnapshot> publications(const QString &source, int refs)
{
    std::vector<CanvasSnapshot> snapshots;
    CanvasSnapshot first;
    for (int i = 0; i < refs; ++i)
        addCard(first, source, i);
    first.serial = nextCanvasSnapshotSerial();
    snapshots.push_back(first);
    int next = refs;
    for (int p = 0; p < kPublications; ++p) {
        CanvasSnapshot snapshot = snapshots.back();
        for (int i = 0; i < kAddedPerPublication; ++i)
            addCard(snapshot, source, next++);
        snapshot.recordChanges = CanvasRecordChanges::between(snapshots.back(), snapshot);
        snapshot.serial = nextCanvasSnapshotSerial();
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

enum class Way { Walk, FollowAtBatch, FollowAtPublication };

struct Figures
{
    std::vector<double> turnMs;
    qsizetype admitted = 0;
};

/// One batch after each publication; a turn is the noting of the snapshot (at the batch, or at its publication
/// and at the batch) with the filter of the batch.
Figures run(Way way, const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
            const std::vector<CanvasSnapshot> &snapshots, const QString &source)
{
    WatchAdmission admission;
    admission.load(db, sessionId);
    admission.noteSnapshot(snapshots.front(), 0);
    Figures figures;
    for (qsizetype p = 1; p < qsizetype(snapshots.size()); ++p) {
        QStringList batch;
        for (int i = 0; i < kBatch; ++i)
            batch.append(normalizePath(QStringLiteral("%1/new-%2-%3.jpg").arg(source).arg(p).arg(i)));
        const bench::Clock::time_point start = bench::Clock::now();
        switch (way) {
        case Way::Walk:
            admission.noteSnapshotRefs(snapshots[p].refsById, p);
            break;
        case Way::FollowAtBatch:
            admission.noteSnapshot(snapshots[p], p);
            break;
        case Way::FollowAtPublication:
            admission.followPublishedSnapshot(snapshots[p], p);
            admission.noteSnapshot(snapshots[p], p);
            break;
        }
        figures.admitted += admission.filter(batch).size();
        figures.turnMs.push_back(bench::secondsSince(start) * 1000.0);
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int refs = bench::intFromEnvironment("ZELVO_BENCH_ADMISSION_REFS", 20000);
    QTemporaryDir work;
    const QString source = QDir(work.path()).absoluteFilePath(QStringLiteral("watched"));
    QDir().mkpath(source);
    const auto db = DatabaseQueue::open(work.filePath("db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = SessionStore(db).createSession("Bench", {source}, QDateTime::currentDateTimeUtc()).id;
    const std::vector<CanvasSnapshot> snapshots = publications(source, refs);

    std::printf("admission of a batch of %d watched paths after each of %d publications (%d cards each) in a space "
                "of %d references\n",
                kBatch, kPublications, kAddedPerPublication, refs);
    const struct
    {
        Way way;
        const char *name;
    } ways[] = {
        {Way::Walk, "walking every reference"},
        {Way::FollowAtBatch, "following the changes at the batch"},
        {Way::FollowAtPublication, "following each publication"},
    };
    qsizetype admitted = -1;
    for (const auto &way : ways) {
        // The best of three runs, so a busy machine shows less of itself.
        std::vector<double> best;
        double bestTotal = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Figures figures = run(way.way, db, sessionId, snapshots, source);
            if (admitted >= 0 && figures.admitted != admitted) {
                std::fprintf(stderr, "the ways decided differently: %lld against %lld admitted\n",
                             qlonglong(figures.admitted), qlonglong(admitted));
                return EXIT_FAILURE;
            }
            admitted = figures.admitted;
            double total = 0;
            for (const double ms : figures.turnMs)
                total += ms;
            if (best.empty() || total < bestTotal) {
                best = figures.turnMs;
                bestTotal = total;
            }
        }
        std::printf("  %-38s total %8.2f ms, longest turn %6.2f ms, median %6.3f ms\n", way.name, bestTotal,
                    *std::max_element(best.begin(), best.end()), bench::percentile(best, 0.5));
    }
    return EXIT_SUCCESS;
}
