// The AI content language: a change over 100,000 understanding rows (one transaction; target under 2 s), and the
// longest GUI-thread turn while 1,000 files are regenerated one after another (target under 16 ms). The sizes come
// from ZELVO_BENCH_LANGUAGE_ROWS and ZELVO_BENCH_LANGUAGE_FILES.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/ai_content_language_model.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/understanding/ai_content_language_store.h"
#include "tests/support/fakes/mock_provider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cstdio>

namespace zelvo {
namespace {

/// `count` files with an analysis; each file exists on disk when `folder` is given.
void contentLanguageFill(DatabaseQueue &queue, int count, const QString &folder = {})
{
    queue.write([&](Database &db) {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("F%1").arg(i, 7, 10, QLatin1Char('0'));
            // Without a folder the path is only text in the row, and no file stands behind it.
            const QString path = folder.isEmpty() ? QStringLiteral("/files/%1.txt").arg(id)
                                                  : QDir(folder).filePath(id + QStringLiteral(".txt"));
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                       "status) VALUES (?, NULL, x'00', ?, ?, 'doc', 'ok')",
                       {id, path, path});
            // The row is written as a finished analysis with an AI summary, keyed by the id just
            // inserted into file_refs.
            db.execute("INSERT INTO understanding (file_ref_id, extracted_text, ai_summary, summary_source, purpose, "
                       "topic, entities, pipeline_stage) VALUES (?, 'text of the file', 'summary', 'ai', 'purpose', "
                       "'topic', '[\"A\",\"B\"]', 'done')",
                       {id});
        }
    });
}

// Times one language change on a database of its own. Opening, migrating and filling happen before
// the clock starts, and so do the status and the affected count, which the change takes as
// arguments.
void benchChange(const QString &folder)
{
    const int rows = bench::intFromEnvironment("ZELVO_BENCH_LANGUAGE_ROWS", 100000);
    auto queue = DatabaseQueue::open(QDir(folder).filePath(QStringLiteral("change.sqlite")));
    queue->useWriteAheadLog();
    DatabaseManager::migrator().migrate(*queue);
    contentLanguageFill(*queue, rows);
    const AIContentLanguageStore store(queue);
    const AIContentLanguageStore::Status before = store.status();
    const qint64 count = store.affectedFileCount();
    const auto start = bench::Clock::now();
    const AIContentLanguageStore::Status after = store.change(CanonicalLanguage::English, before, count);
    const double seconds = bench::secondsSince(start);
    std::printf("change over %d understanding rows: %.3f s in one transaction (%lld queued; target under 2 s)\n", rows,
                seconds, static_cast<long long>(after.remaining));
}

// Stands in for the real analysis of one file: it asks no provider and writes fixed text, so the
// run measures the queue, the database writes and the GUI thread rather than a model's answer
// time.
QCoro::Task<bool> contentLanguageBenchUnderstand(AIContentLanguageModel::FileStep step)
{
    // As the pipeline does: the work and the write happen on a worker.
    const std::shared_ptr<DatabaseQueue> db = step.db;
    const QString id = step.file.id;
    // The worker's lambda holds its own copies of the queue pointer and the id, so neither depends
    // on the coroutine's frame while the write runs.
    QFuture<bool> writing = QtConcurrent::run(&NamedPools::userInitiated(), [db, id] {
        db->write([&](Database &database) {
            database.execute("UPDATE understanding SET purpose = 'new purpose', topic = 'new topic', "
                             "pipeline_stage = 'done' WHERE file_ref_id = ?",
                             {id});
            // The file's queue row goes in the same write as its new text, so the two changes
            // belong together.
            database.execute("DELETE FROM ai_language_updates WHERE file_ref_id = ?", {id});
        });
        return true;
    });
    // Awaiting the future suspends the coroutine and gives the thread back to its event loop until
    // the worker is done; blocking here would show up as a long GUI-thread turn.
    co_return co_await writing;
}

// Drives the model through its steps in order: reload until a status is there, select a language
// until its preview is there, then confirm and wait for the run to end. Only the last step is
// timed and probed.
void benchRegeneration(const QString &folder)
{
    const int files = bench::intFromEnvironment("ZELVO_BENCH_LANGUAGE_FILES", 1000);
    const QString filesFolder = QDir(folder).filePath(QStringLiteral("files"));
    QDir().mkpath(filesFolder);
    for (int i = 0; i < files; ++i) {
        // The name must match the one contentLanguageFill builds from the same index, F0000012.txt
        // for 12, or the rows would point at files that do not exist.
        QFile file(QDir(filesFolder).filePath(QStringLiteral("F%1.txt").arg(i, 7, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write("content");
    }
    auto queue = DatabaseQueue::open(QDir(folder).filePath(QStringLiteral("regenerate.sqlite")));
    queue->useWriteAheadLog();
    DatabaseManager::migrator().migrate(*queue);
    contentLanguageFill(*queue, files, filesFolder);

    AIContentLanguageModel::Services services;
    services.textProvider = [] {
        return std::make_shared<MockProvider>(true, ModelProviderError::of(ModelProviderError::Case::Unavailable));
    };
    services.understandFile = &contentLanguageBenchUnderstand;
    services.coordinatorBlocker = [](const DatabaseQueue *) { return false; };
    // Declared before the model, whose callback holds a reference to it, so it outlives the model.
    int refreshes = 0;
    services.refreshSpaces = [&refreshes](const DatabaseQueue *) { ++refreshes; };
    AIContentLanguageModel model(queue, std::move(services));
    // Serves events on this thread until the condition holds, since the model's coroutines resume
    // through this event loop. It has no time limit; each turn handles events for at most about 5
    // ms.
    const auto spin = [](const std::function<bool()> &done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    QCoro::Task<void> loading = model.reload();
    spin([&] { return model.status().has_value(); });
    // Picks a language other than the displayed one, so there is something to regenerate: English
    // leads to ZhHans, anything else to English.
    const CanonicalLanguage target = model.displayedLanguage() == CanonicalLanguage::English ? CanonicalLanguage::ZhHans
                                                                                           : CanonicalLanguage::English;
    QCoro::Task<void> selecting = model.select(target);
    spin([&] { return model.preview().has_value(); });

    // Created after loading and selecting, so their turns stay out of the longest one reported.
    bench::TurnProbe probe;
    const auto start = bench::Clock::now();
    bool started = false;
    // Remembers that the run was seen running. The model is also not running before it starts, so
    // waiting for that alone could end the measurement at once.
    QObject::connect(&model, &AIContentLanguageModel::changed, [&] { started = started || model.isRunning(); });
    QCoro::Task<void> confirming = model.confirm();
    spin([&] { return started && !model.isRunning(); });
    const double seconds = bench::secondsSince(start);
    // A count of -1 left queued means the model had no status at the end. The rate divides by a
    // double, so 1,000 files in 2.5 s print as 400 files/s.
    std::printf("regeneration of %d files: %.2f s (%.0f files/s), longest GUI-thread turn %.2f ms (target under "
                "16 ms), %d canvas refreshes, %lld left queued\n",
                files, seconds, files / seconds, probe.longestMilliseconds(), refreshes,
                static_cast<long long>(model.status() ? model.status()->remaining : -1));
}

} // namespace
} // namespace zelvo

int main(int argc, char **argv)
{
    // Must be set before the application object is built, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    zelvo::benchChange(folder.path());
    zelvo::benchRegeneration(folder.path());
    // Waits for the pools while the temporary folder still exists, because its destructor removes
    // the databases in it.
    zelvo::NamedPools::drain();
    return 0;
}
