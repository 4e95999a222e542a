// The batch of the understanding service: files one after another, each checked against the stop rules and the
// content-language generation, claimed when queued for a language update, kept when already understood, otherwise
// extracted, described, analysed and written.

#include "kit/understanding/understanding_service.h"
#include "kit/understanding/understanding_field_caps.h"
#include "kit/understanding/understanding_service_state.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/understanding/ai_content_language_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/language_update_claims.h"
#include "kit/understanding/understanding_activity_center.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <stop_token>

#include <QCoro/QCoroFuture>

namespace zelvo {

Q_LOGGING_CATEGORY(lcUnderstandingService, "ai.zelvo.app.understanding")

namespace {

/// Batches and the services' generation reads; a few at once, so that one slow model does not hold the others.
QThreadPool &usvUnderstandingPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("understanding"), QThread::LowPriority, 4);
    return pool;
}

/// Runs `work` on the GUI thread, after what was posted before it.
void usvPostToGui(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT(application);
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

/// Completes on the GUI thread once every call posted there before it has run.
QCoro::Task<> usvAfterPostedCalls()
{
    const auto promise = std::make_shared<QPromise<void>>();
    const QFuture<void> future = promise->future();
    promise->start();
    usvPostToGui([promise] { promise->finish(); });
    co_await future;
}

void usvPostActivity(const QPointer<UnderstandingActivityCenter> &chosen, QStringList ids, bool begin)
{
    usvPostToGui([chosen, ids = std::move(ids), begin] {
        UnderstandingActivityCenter *center = chosen ? chosen.data() : &UnderstandingActivityCenter::shared();
        if (begin)
            center->begin(ids);
        else
            center->end(ids);
    });
}

bool usvIsBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

/// A row already understood is kept as it is, without extraction, model calls or write.
bool usvKeepsRow(const UnderstandingRecord &row, bool hasTextProvider)
{
    if (row.pipelineStage != QLatin1String("done"))
        return false;
    if (!hasTextProvider)
        return true;
    return !row.contentStale && (row.purpose.has_value() || !usvIsBlank(row.error));
}

} // namespace

UnderstandingService::UnderstandingService(Configuration configuration) : m(std::make_shared<State>())
{
    Q_ASSERT(configuration.db);
    Q_ASSERT(configuration.extractor);
    m->configuration = std::move(configuration);
    try {
        m->languageGeneration =
            m->configuration.db->read([](Database &db) { return AIContentLanguageStore::generation(db); });
    } catch (...) {
        logCaughtException(lcUnderstandingService(), "UnderstandingService",
                           QStringLiteral("reading the content-language generation"));
    }
}

QCoro::Task<UnderstandingService> UnderstandingService::create(Configuration configuration)
{
    const QFuture<UnderstandingService> making =
        runPooled(usvUnderstandingPool(), [configuration = std::move(configuration)]() mutable {
            return UnderstandingService(std::move(configuration));
        });
    co_return co_await making;
}

void UnderstandingService::setActivityCenter(UnderstandingActivityCenter *center)
{
    m->activityCenter = center;
}

const std::optional<QString> &UnderstandingService::languageGeneration() const
{
    return m->languageGeneration;
}

CanonicalLanguage UnderstandingService::languageAnchor() const
{
    return m->configuration.languageAnchor;
}

bool UnderstandingService::pendingLanguageUpdatesOnly() const
{
    return m->configuration.pendingLanguageUpdatesOnly;
}

QCoro::Task<bool> UnderstandingService::askToContinue() const
{
    if (!m->configuration.shouldContinue)
        co_return true;
    try {
        QCoro::Task<bool> asking = m->configuration.shouldContinue();
        const bool answer = co_await asking;
        co_return answer;
    } catch (...) {
        // A question that cannot be answered stops the batch rather than working on unchecked.
        logCaughtException(lcUnderstandingService(), "UnderstandingService", QStringLiteral("shouldContinue"));
        co_return false;
    }
}

// Not in an anonymous namespace: the batch's coroutine frame holds one.
namespace understanding_batch {

struct UsvBatch
{
    std::shared_ptr<DatabaseQueue> db;
    QStringList ids;
    QPointer<UnderstandingActivityCenter> center;
    QList<UnderstandingResult> results;
    std::shared_ptr<LanguageUpdateClaims::Claim> claim;

    bool isPending(const QString &refId) const
    {
        try {
            return AIContentLanguageStore(db).isPending(refId);
        } catch (...) {
            logCaughtException(lcUnderstandingService(), "UnderstandingService",
                               QStringLiteral("reading the queue state of %1").arg(refId));
            return false;
        }
    }

    bool isCurrent(const QString &generation) const
    {
        try {
            return AIContentLanguageStore(db).isCurrent(generation);
        } catch (...) {
            logCaughtException(lcUnderstandingService(), "UnderstandingService",
                               QStringLiteral("reading the content-language generation"));
            return false;
        }
    }

    std::optional<UnderstandingRecord> storedRow(const QString &refId) const
    {
        try {
            return db->read([&](Database &database) { return UnderstandingRecord::fetchOne(database, refId); });
        } catch (...) {
            logCaughtException(lcUnderstandingService(), "UnderstandingService",
                               QStringLiteral("reading the understanding of %1").arg(refId));
            return std::nullopt;
        }
    }

    /// The language-update claim of a file: none when the file is skipped (another run holds it, or the mode of
    /// queued files only finds it not queued), else whether its write requires it to be still queued.
    std::optional<bool> claimLanguageUpdate(const QString &refId, bool pendingOnly)
    {
        if (isPending(refId)) {
            claim = LanguageUpdateClaims::shared().claim(db.get(), refId);
            if (!claim || (pendingOnly && !isPending(refId)))
                return std::nullopt;
            return true;
        }
        if (!pendingOnly)
            return false;
        if (!isPending(refId))
            return std::nullopt;
        return true;
    }

    void endFile(int index)
    {
        claim.reset();
        usvPostActivity(center, {ids.at(index)}, false);
    }

    QList<UnderstandingResult> stopAt(int index)
    {
        claim.reset();
        usvPostActivity(center, ids.mid(index), false);
        return std::move(results);
    }
};

} // namespace understanding_batch

namespace {

void usvReport(const UnderstandingService::Progress &progress, int index, int count, QString name)
{
    if (progress)
        usvPostToGui([progress, index, count, name = std::move(name)] { progress(index, count, name); });
}

} // namespace

QCoro::Task<QList<UnderstandingResult>> UnderstandingService::understand(QList<FileUnderstandingInput> inputs,
                                                                         bool force, Progress progress,
                                                                         std::stop_token stop) const
{
    const std::shared_ptr<State> state = m; // the batch keeps its configuration alive
    const Configuration &configuration = state->configuration;
    understanding_batch::UsvBatch batch{configuration.db, {}, state->activityCenter, {}, {}};
    for (const FileUnderstandingInput &input : inputs)
        batch.ids.append(input.fileRefId);
    usvPostActivity(batch.center, batch.ids, true);

    const int count = int(inputs.size());
    for (int i = 0; i < count; ++i) {
        const FileUnderstandingInput &input = inputs.at(i);
        const QString &refId = input.fileRefId;

        // Stop rules and the content-language generation.
        if (stop.stop_requested())
            co_return batch.stopAt(i);
        QCoro::Task<bool> asking = askToContinue();
        if (!co_await asking)
            co_return batch.stopAt(i);
        if (!state->languageGeneration || !batch.isCurrent(*state->languageGeneration))
            co_return batch.stopAt(i);

        usvReport(progress, i, count, input.url.fileName());

        const std::optional<bool> requiresPendingUpdate =
            batch.claimLanguageUpdate(refId, configuration.pendingLanguageUpdatesOnly);
        if (!requiresPendingUpdate) {
            batch.endFile(i);
            continue;
        }

        const std::optional<qint64> analyzedMtime = currentMtime(refId);

        if (!force) {
            const std::optional<UnderstandingRecord> row = batch.storedRow(refId);
            if (row && usvKeepsRow(*row, configuration.provider != nullptr)) {
                batch.results.append(UnderstandingResult{refId, row->aiSummary, row->extractedText, row->purpose,
                                                         row->topic, decodeEntities(row->entities)});
                batch.endFile(i);
                continue;
            }
        }

        // Extraction, then the image road.
        // The worker thread may block for the read or the helper.
        const std::optional<QString> recognised = configuration.extractor->extract(input.url.toLocalFile(), input.type);
        std::optional<QString> extracted = recognised;
        QStringList errorNotes;
        if (input.type == FileType::Image && configuration.visionProvider) {
            if (stop.stop_requested())
                co_return batch.stopAt(i);
            QCoro::Task<bool> askingBeforeVision = askToContinue();
            if (!co_await askingBeforeVision)
                co_return batch.stopAt(i);
            QCoro::Task<std::optional<ImageDescription>> describing =
                describeImage(input.url, configuration.visionProvider, stop);
            const std::optional<ImageDescription> description = co_await describing;
            if (!description)
                co_return batch.stopAt(i);
            if (description->desc) {
                QStringList parts;
                if (recognised && !recognised->isEmpty())
                    parts.append(*recognised);
                const QString described = QStringLiteral("图片内容：") + *description->desc;
                parts.append(described);
                extracted = parts.join(QLatin1Char('\n'));
            } else if (description->error) {
                errorNotes.append(*description->error);
            }
        }

        // Analysis.
        if (stop.stop_requested())
            co_return batch.stopAt(i);
        QCoro::Task<bool> askingBeforeAnalysis = askToContinue();
        if (!co_await askingBeforeAnalysis)
            co_return batch.stopAt(i);
        QCoro::Task<std::optional<FileAnalysis>> analysing = analyze(input.url.fileName(), input.type, extracted, stop);
        const std::optional<FileAnalysis> answered = co_await analysing;
        if (!answered || stop.stop_requested())
            co_return batch.stopAt(i);
        // What is stored and reported is held to the lengths the prompt asked for.
        const std::optional<FileAnalysis> analysis = UnderstandingFieldCaps::applied(*answered);
        QCoro::Task<bool> askingBeforeWrite = askToContinue();
        if (!co_await askingBeforeWrite)
            co_return batch.stopAt(i);

        // Write.
        if (analysis->error)
            errorNotes.append(*analysis->error);
        const std::optional<QString> errorNote =
            errorNotes.isEmpty() ? std::nullopt : std::optional(errorNotes.join(QStringLiteral("；")));
        bool written = false;
        try {
            configuration.db->write([&](Database &db) {
                writeUnderstanding(db, refId, extracted, *analysis, errorNote, analyzedMtime, *requiresPendingUpdate);
            });
            written = true;
        } catch (...) {
            // A refused write keeps the old row; the file simply has no result in this batch.
            logCaughtException(lcUnderstandingService(), "UnderstandingService",
                               QStringLiteral("the result of %1 was not stored").arg(refId));
        }
        if (written) {
            batch.results.append(UnderstandingResult{refId, analysis->summary, extracted, analysis->purpose,
                                                     analysis->topic, analysis->entities});
            if (analysis->succeeded() && configuration.onUnderstood) {
                try {
                    QCoro::Task<> telling = configuration.onUnderstood();
                    co_await telling;
                } catch (...) {
                    logCaughtException(lcUnderstandingService(), "UnderstandingService", QStringLiteral("onUnderstood"));
                }
            }
        }
        batch.endFile(i);
    }
    usvReport(progress, count, count, QString());
    co_return std::move(batch.results);
}

QCoro::Task<QList<UnderstandingResult>> UnderstandingService::run(QList<FileUnderstandingInput> inputs, bool force,
                                                                  Progress progress, std::stop_token stop) const
{
    const UnderstandingService service = *this;
    const QFuture<QList<UnderstandingResult>> running =
        runPooled(usvUnderstandingPool(), [service, inputs = std::move(inputs), force,
                                                    progress = std::move(progress), stop]() mutable {
            // The batch stops when its caller asks, and when the application quits: the process waits for this
            // task on its way out.
            std::stop_source stopping;
            const std::stop_callback onCallerStop(stop, [&stopping] { stopping.request_stop(); });
            const std::stop_callback onQuit(NamedPools::quitToken(), [&stopping] { stopping.request_stop(); });
            // The providers' transfers need an event loop on this thread.
            QEventLoop loop;
            bool done = false;
            QList<UnderstandingResult> results;
            const auto runner = [&]() -> QCoro::Task<> {
                QCoro::Task<QList<UnderstandingResult>> batch =
                    service.understand(std::move(inputs), force, std::move(progress), stopping.get_token());
                results = co_await batch;
                done = true;
                loop.quit();
            };
            QCoro::Task<> started = runner();
            if (!done)
                loop.exec();
            // What the transfers left for deletion goes with this loop, not with the pool thread.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return results;
        });
    QList<UnderstandingResult> results = co_await running;
    // The future's end may overtake the batch's last progress calls; they were posted before it ended.
    QCoro::Task<> flushing = usvAfterPostedCalls();
    co_await flushing;
    co_return results;
}

} // namespace zelvo
