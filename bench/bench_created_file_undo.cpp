// Undo of a file created on the canvas of a large space, against the GUI thread: a space of 10,000 cards in 300
// groups gets one more card, that of a new empty file which a recorded canvas step created, and the step is undone
// through the history's restore queue (the file goes to the Trash, the canvas is written back) while a zero-interval
// timer on the GUI thread notes every turn of the event loop. Printed: the longest GUI-thread turn, wall time, from
// the request to the published snapshot (goal: under 16 ms), and the total time. Size: ZELVO_BENCH_CARDS (10,000).

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/ids.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/canvas_step_table.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/empty_file_creation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/shelf/shelf_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

using namespace zelvo;

namespace {

/// Records a canvas step that creates `path` as a new empty file with its reference and card, as the canvas's new
/// file does.
bool recordCreatedFile(SessionCoordinator &coordinator, DatabaseQueue &queue, const QString &sessionId,
                       const QString &path)
{
    bool recorded = false;
    CanvasStepRow row;
    row.policy = CaptureFailureMode::Abort;
    row.abortValue = QStringLiteral("none");
    coordinator.history().step(row, [&] {
        createEmptyFileExclusivelyWithOpen(path);
        struct stat info{};
        ::stat(QFile::encodeName(path).constData(), &info);
        const QString refId = newIdentifier();
        const QString cardId = newIdentifier();
        queue.write([&](Database &db) {
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                       "file_type, status, inode, device_id, size_bytes, mtime) "
                       "VALUES (?, ?, x'00', ?, ?, 'doc', 'ok', ?, ?, 0, ?)",
                       {refId, sessionId, path, path, qint64(info.st_ino), qint64(info.st_dev),
                        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
            db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, ?, ?)",
                       {cardId, sessionId, refId, -400.0, -400.0});
        });
        auto transition = std::make_shared<CanvasCreatedFileTransition>(
            CanvasCreatedFileTransition{path, refId, cardId, {}});
        recorded = true;
        return CanvasStepOutcome::recorded(QStringLiteral("新建文件「new.txt」"), CanvasOperationKind::CreateFile,
                                           std::nullopt, std::nullopt, transition);
    });
    return recorded && coordinator.history().canvasUndoStack().size() == 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // The Trash of a home of its own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("share"))));
    QDir().mkpath(root.filePath(QStringLiteral("share")));
    QDir().mkpath(root.filePath(QStringLiteral("files")));

    const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(root.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    bench::SpaceShape shape;
    shape.cards = cards;
    const QString sessionId = bench::writeSpaces(queue, shape, {QStringLiteral("Bench")}).first();

    // The shelf writes the card placements of a restore, as in the application.
    SessionCoordinator::Services services;
    services.shelfPlacementWriter = std::make_shared<ShelfStore>(queue);
    const std::shared_ptr<SessionCoordinator> coordinator =
        SessionCoordinator::create(queue, sessionId, QDateTime::currentDateTimeUtc(), services);
    const QString path = root.filePath(QStringLiteral("files/new.txt"));
    if (!recordCreatedFile(*coordinator, *queue, sessionId, path)) {
        std::fprintf(stderr, "the step that creates the file was not recorded\n");
        return 1;
    }
    NamedPools::drain();
    QCoreApplication::processEvents();

    const bench::Clock::time_point start = bench::Clock::now();
    double longest = 0;
    {
        bench::TurnProbe probe;
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!coordinator->history().historyRestoreTask())
                loop.quit();
        });
        if (!coordinator->history().canvasViewUndoCanvasMutation()) {
            std::fprintf(stderr, "the undo was refused\n");
            return 1;
        }
        poll.start();
        loop.exec();
        longest = probe.longestMilliseconds();
    }
    const double total = bench::secondsSince(start);
    if (coordinator->history().canvasTimelineCursor() != 0 || QFileInfo::exists(path)) {
        std::fprintf(stderr, "the undo did not take the file to the Trash\n");
        return 1;
    }
    std::printf("undo of a created file in a space of %d cards: longest GUI-thread turn %.1f ms (goal under 16 ms), "
                "total %.3f s\n",
                cards + 1, longest, total);
    NamedPools::drain();
    return 0;
}
