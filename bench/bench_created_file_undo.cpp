// Undo of a file created on the canvas of a large space, against the GUI thread: a space of 10,000 cards in 300
// groups gets one more card, that of a new empty file which a recorded canvas step created, and the step is undone
// through the history's restore queue (the file goes to the Trash, the canvas is written back) while a zero-interval
// timer on the GUI thread notes every turn of the event loop. Printed: the longest GUI-thread turn, wall time, from
// the request to the published snapshot (goal: under 16 ms), and the total time. The same is printed for the step
// that created the file (a recorded step that takes the canvas before it as it stands) and, after the undo, for
// grouping two cards, each until the workers it started are done. Size: ZELVO_BENCH_CARDS (10,000).

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/ids.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"
#include "kit/shelf/shelf_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace zelvo;

namespace {

/// The longest GUI-thread turn, in milliseconds, from a turn that runs `act` until the pools are idle and the posted
/// events served.
double longestTurnOf(const std::function<void()> &act)
{
    bench::TurnProbe probe;
    QEventLoop loop;
    // The probe has turned once before the act, so that the act's turn is measured.
    QTimer::singleShot(5, &loop, [&] {
        act();
        // Done once the pools were idle on two ticks in a row: what a worker handed back has been taken meanwhile.
        QTimer *settle = new QTimer(&loop);
        settle->setInterval(1);
        QObject::connect(settle, &QTimer::timeout, &loop, [&loop, idleTicks = 0]() mutable {
            idleTicks = NamedPools::isIdle() ? idleTicks + 1 : 0;
            if (idleTicks >= 2)
                loop.quit();
        });
        settle->start();
    });
    loop.exec();
    QCoreApplication::processEvents();
    return probe.longestMilliseconds();
}

/// Records a canvas step that creates `path` as a new empty file with its reference and card, as the canvas's new
/// file does.
bool recordCreatedFile(const SpaceParts &coordinator, DatabaseQueue &queue, const QString &sessionId,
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
    SpaceServices services;
    services.shelfPlacementWriter = std::make_shared<ShelfStore>(queue);
    const SpaceParts coordinator(bench::openCoordinator(queue, sessionId, services));
    const QString path = root.filePath(QStringLiteral("files/new.txt"));
    // The space has opened and settled before anything is done in it.
    NamedPools::drain();
    QCoreApplication::processEvents();
    bool created = false;
    const double createLongest =
        longestTurnOf([&] { created = recordCreatedFile(coordinator, *queue, sessionId, path); });
    if (!created) {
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
            if (!coordinator.history().historyRestoreTask())
                loop.quit();
        });
        if (!coordinator.history().canvasViewUndoCanvasMutation()) {
            std::fprintf(stderr, "the undo was refused\n");
            return 1;
        }
        poll.start();
        loop.exec();
        longest = probe.longestMilliseconds();
    }
    const double total = bench::secondsSince(start);
    if (coordinator.history().canvasTimelineCursor() != 0 || QFileInfo::exists(path)) {
        std::fprintf(stderr, "the undo did not take the file to the Trash\n");
        return 1;
    }
    std::printf("step that creates a file in a space of %d cards: longest GUI-thread turn %.1f ms\n", cards,
                createLongest);
    std::printf("undo of a created file in a space of %d cards: longest GUI-thread turn %.1f ms (goal under 16 ms), "
                "total %.3f s\n",
                cards + 1, longest, total);

    // Grouping two cards of the space, as the canvas's "group" does.
    const QStringList twoCards = queue->read([&](Database &db) {
        QStringList ids;
        for (const Row &row : db.fetchAll("SELECT id FROM cards WHERE session_id = ? ORDER BY rowid LIMIT 2",
                                          {sessionId}))
            ids.append(row.text(u"id"));
        return ids;
    });
    std::optional<QString> grouped;
    const double groupLongest = longestTurnOf(
        [&] { grouped = coordinator.groupEditing().groupCards(QSet<QString>(twoCards.begin(), twoCards.end())); });
    // The step takes the place of the undone one, whose redo it drops.
    const CanvasUndoEntryList &steps = coordinator.history().canvasUndoStack();
    if (!grouped || steps.size() != 1 || steps.last().kind != CanvasOperationKind::CreateGroup) {
        std::fprintf(stderr, "grouping two cards recorded no step\n");
        return 1;
    }
    std::printf("grouping two cards in a space of %d cards: longest GUI-thread turn %.1f ms (goal under 16 ms)\n",
                cards, groupLongest);
    NamedPools::drain();
    return 0;
}
