// The understanding controller's fields, the callbacks of the space's understanding batches, and the
// understanding the user asks for: files on demand, and one failed file again.

#include "kit/coordinator/understanding/understanding_tasks.h"

#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/base/canonical_language.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/coordinator/core/command_gate_error.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/store/session_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_activity_center.h"
#include "kit/understanding/understanding_service.h"
#include "kit/vocabulary/kit_localization.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zelvo {

namespace {

// Works out which requested files can be understood now, reads what is needed to prepare off the
// GUI thread, and runs the files through a service created for that request. An on-demand request
// sends its files as one batch and then repeats previously failed ones singly; a retry runs one
// file. Both mark the files they repeat in a shared set of retrying ids, which keeps a second
// retry of the same file from starting. The service reports back through callbacks that hop to the
// GUI thread, where they consult the edit gate and keep or clear the batch's stop error.
constexpr bool understandingTasksFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
};

/// The input of a file the snapshot shows as understandable now; none otherwise.
std::optional<FileUnderstandingInput> utInputFor(const CanvasSnapshot &snapshot, const QString &refId)
{
    // An unknown id and a file that is not on disk give the same answer, so callers skip both
    // alike. The path is the snapshot's at the moment of the call; a caller that has waited since
    // has to ask again to get the current one.
    const auto found = snapshot.refsById.constFind(refId);
    if (found == snapshot.refsById.cend() || !FileRefRecord::isOnDisk(found->status))
        return std::nullopt;
    const QUrl url = QUrl::fromLocalFile(found->currentPath);
    return FileUnderstandingInput{refId, url, inferFileType(found->currentPath)};
}

/// A failed earlier run: a row without a purpose whose error is not blank.
bool utPreviouslyFailed(const UnderstandingRecord &record)
{
    // A record with a purpose does not count as failed even if it also carries an error, and an
    // error of "  " trims to nothing and does not count either. Such files go into the ordinary
    // batch.
    return !record.purpose && record.error && !record.error->trimmed().isEmpty();
}

/// What a request reads before its batch, off the GUI thread.
struct UnderstandingPreparation
{
    QHash<QString, UnderstandingRecord> records;
    /// None when the space's language could not be read.
    std::optional<CanonicalLanguage> anchor;
};

// The two reads fail independently: losing the records still leaves a usable result, while losing
// the language leaves `anchor` empty, and both requests stop on that.
UnderstandingPreparation utPrepare(const std::shared_ptr<DatabaseQueue> &db, const QStringList &refIds,
                                   CanonicalLanguage interfaceAnchor, bool readRecords)
{
    UnderstandingPreparation prepared;
    const SessionStore store(db);
    if (readRecords) {
        try {
            prepared.records = store.understandings(refIds);
        } catch (...) {
            // Every file then counts as never understood.
            logCaught();
        }
    }
    try {
        prepared.anchor = predictedAnchor(store, interfaceAnchor);
    } catch (...) {
        logCaught();
    }
    return prepared;
}

QCoro::Task<UnderstandingPreparation> utPrepareOffGuiThread(std::shared_ptr<DatabaseQueue> db, QStringList refIds,
                                                            bool readRecords)
{
    // Read before the job is handed to the pool, so the worker gets a plain value instead of
    // asking for the interface language itself.
    const CanonicalLanguage interfaceAnchor = interfaceLanguageAnchor();
    // The job owns its share of the database and its list of ids, so it can finish even when the
    // controller that asked has gone.
    const QFuture<UnderstandingPreparation> reading =
        runPooled(NamedPools::userInitiated(), [db = std::move(db), refIds = std::move(refIds),
                                                          interfaceAnchor, readRecords] {
            return utPrepare(db, refIds, interfaceAnchor, readRecords);
        });
    co_return co_await reading;
}

/// The service of one request: the space's database, the chosen models, the space's language and the space's
/// callbacks.
UnderstandingService::Configuration utConfiguration(std::shared_ptr<DatabaseQueue> db, const UnderstandingModels &models,
                                                    CanonicalLanguage anchor, const UnderstandingBatchCallbacks &callbacks)
{
    UnderstandingService::Configuration configuration;
    configuration.db = std::move(db);
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = models.text;
    configuration.visionProvider = models.vision;
    configuration.languageAnchor = anchor;
    configuration.setCallbacks(callbacks);
    return configuration;
}

QString utArchivedText()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能补解读"));
}

QString utAnchorUnavailableText()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "空间数据暂时无法写入，命令已取消，请稍后重试"));
}

} // namespace

UnderstandingTasks::UnderstandingTasks(const SpaceContext &space, const EditGate &gate,
                                       const SnapshotPublisher &publisher, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_publisher(publisher)
{
    assertGuiThread();
}

UnderstandingTasks::~UnderstandingTasks() = default;

bool UnderstandingTasks::isObserved(Field field)
{
    // The flags follow the rows of the fields table and are indexed by the enum's value, so the
    // enum has to keep the same order.
    return understandingTasksFieldObserved[int(field)];
}

QString UnderstandingTasks::fieldName(Field field)
{
    return fieldTableName(field);
}

void UnderstandingTasks::setRetrying(const QString &refId, bool retrying)
{
    // Edits a copy and passes the whole set to the field's setter, so the change takes the same
    // path as any other field change. It is a set, not a count: one removal ends the mark however
    // often the id was inserted.
    StringSet ids = m_retryingUnderstandingRefIds;
    if (retrying)
        ids.insert(refId);
    else
        ids.remove(refId);
    setRetryingUnderstandingRefIds(std::move(ids));
}

// Files shown by cards come first, in the snapshot's card order, then the remaining ones sorted by
// id. If the cards show b, a, b and the request is {a, b, c, d}, all on disk, the result is b, a,
// c, d.
QStringList UnderstandingTasks::understandableRefIds(const StringSet &refIds) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_publisher.snapshot();
    QStringList ordered;
    StringSet seen;
    for (const CardRecord &card : snapshot.cards) {
        if (!refIds.contains(card.fileRefId) || seen.contains(card.fileRefId))
            continue;
        // Marked before the disk check, so a file that fails it is not looked up again for another
        // card or in the second loop.
        seen.insert(card.fileRefId);
        if (utInputFor(snapshot, card.fileRefId))
            ordered.append(card.fileRefId);
    }
    QStringList rest;
    for (const QString &refId : refIds) {
        if (!seen.contains(refId) && utInputFor(snapshot, refId))
            rest.append(refId);
    }
    // A hash set has no dependable iteration order; sorting makes the same request give the same
    // sequence.
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

UnderstandingTasks::OptModelProviderError UnderstandingTasks::understandingBatchStopReason(const QString &refId) const
{
    assertGuiThread();
    // One error is stored for the whole controller, not per file, so every file that could be
    // understood now gets the same reason.
    if (!m_understandingBatchStopError || !utInputFor(m_publisher.snapshot(), refId))
        return std::nullopt;
    return m_understandingBatchStopError;
}

bool UnderstandingTasks::isBusyWith(const QString &refId) const
{
    return m_retryingUnderstandingRefIds.contains(refId) || UnderstandingActivityCenter::shared().isActive(refId);
}

QCoro::Task<void> UnderstandingTasks::understandOnDemand(QStringList refIds, UnderstandingModels models,
                                                         Progress progress)
{
    assertGuiThread();
    // The coroutine receives a guarded pointer and its own copies of the arguments, so nothing in
    // it depends on `this` surviving a wait. Errors it throws reach the caller when the task is
    // awaited.
    return runOnDemand(QPointer<UnderstandingTasks>(this), std::move(refIds), std::move(models), std::move(progress));
}

QCoro::Task<void> UnderstandingTasks::retryUnderstanding(QString refId, UnderstandingModels models)
{
    assertGuiThread();
    return runRetry(QPointer<UnderstandingTasks>(this), std::move(refId), std::move(models));
}

// The controller may go while a request waits for the disk or the model: after every wait the request asks whether
// it still exists, and ends without touching it when it does not.
QCoro::Task<void> UnderstandingTasks::runOnDemand(QPointer<UnderstandingTasks> self, QStringList refIds,
                                                  UnderstandingModels models, Progress progress)
{
    if (!self)
        co_return;
    // The refusals come before the list is built, so an archived space or an absent text model is
    // an error even when no requested file could be understood.
    if (self->m_gate.isArchived())
        throw CommandGateError::rejected(utArchivedText());
    if (!models.text)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    // Going through a set drops duplicate ids, so a file named twice is run and counted once.
    const QStringList ids = self->understandableRefIds(StringSet(refIds.cbegin(), refIds.cend()));
    if (ids.isEmpty())
        co_return;
    QCoro::Task<UnderstandingPreparation> reading = utPrepareOffGuiThread(self->m_space.db(), ids, true);
    const UnderstandingPreparation prepared = co_await reading;
    if (!self)
        co_return;
    // The service needs a language to be configured with. Here the user is told; a retry ends
    // quietly in the same case.
    if (!prepared.anchor)
        throw CommandGateError::rejected(utAnchorUnavailableText());

    // Files that failed before are kept apart because they run one by one, with the service's
    // second argument set to true, while the others share one batch with it set to false.
    QStringList failed;
    QStringList others;
    for (const QString &id : ids) {
        const auto record = prepared.records.constFind(id);
        (record != prepared.records.cend() && utPreviouslyFailed(*record) ? failed : others).append(id);
    }
    // Fixed before the batch and used for both phases. With 5 ids of which 2 failed earlier, the
    // batch reports against 5, and the two repeats then report 4 and 5.
    const int total = int(ids.size());
    QCoro::Task<UnderstandingService> making = UnderstandingService::create(
        utConfiguration(self->m_space.db(), models, *prepared.anchor, self->batchCallbacks()));
    const UnderstandingService service = co_await making;
    if (!self)
        co_return;

    // Looked up again because the snapshot may have changed during the waits: a file may have a
    // new path or no longer be on disk.
    QList<FileUnderstandingInput> inputs;
    for (const QString &id : std::as_const(others)) {
        if (std::optional<FileUnderstandingInput> input = utInputFor(self->m_publisher.snapshot(), id))
            inputs.append(*input);
    }
    const int first = int(inputs.size());
    if (!inputs.isEmpty()) {
        // The batch's own second number is ignored, since it does not cover the repeats that
        // follow; the caller gets `total` instead.
        QCoro::Task<QList<UnderstandingResult>> running =
            service.run(inputs, false, [progress, total](int index, int, const QString &) {
                if (progress)
                    progress(index, total);
            });
        co_await running;
        if (!self)
            co_return;
    }
    int retried = 0;
    for (const QString &id : std::as_const(failed)) {
        const std::optional<FileUnderstandingInput> input = utInputFor(self->m_publisher.snapshot(), id);
        // A file that is already being worked on is left to that run, and a skipped file does not
        // advance the progress.
        if (!input || self->isBusyWith(id))
            continue;
        self->setRetrying(id, true);
        QCoro::Task<QList<UnderstandingResult>> running = service.run({*input}, true, {});
        co_await running;
        if (!self)
            co_return;
        self->setRetrying(id, false);
        ++retried;
        if (progress)
            progress(first + retried, total);
    }
}

QCoro::Task<void> UnderstandingTasks::runRetry(QPointer<UnderstandingTasks> self, QString refId,
                                               UnderstandingModels models)
{
    // Unlike the on-demand request, a retry that cannot start throws nothing. It also asks the
    // gate whether order changes are available, not just whether the space is archived.
    if (!self || !self->m_gate.orderChangeAvailability().isAvailable() || !models.text)
        co_return;
    const std::optional<FileUnderstandingInput> input = utInputFor(self->m_publisher.snapshot(), refId);
    if (!input || self->isBusyWith(refId))
        co_return;
    // Set before the first wait, so a second retry of this file ends at the busy check while this
    // one is still preparing. The mark has to be taken back on the ways out below while the
    // controller exists.
    self->setRetrying(refId, true);
    // The earlier records are not read: the file is run again whatever they say.
    QCoro::Task<UnderstandingPreparation> reading = utPrepareOffGuiThread(self->m_space.db(), {refId}, false);
    const UnderstandingPreparation prepared = co_await reading;
    if (!self)
        co_return;
    if (!prepared.anchor) {
        self->setRetrying(refId, false);
        co_return;
    }
    QCoro::Task<UnderstandingService> making = UnderstandingService::create(
        utConfiguration(self->m_space.db(), models, *prepared.anchor, self->batchCallbacks()));
    const UnderstandingService service = co_await making;
    if (!self)
        co_return;
    QCoro::Task<QList<UnderstandingResult>> running = service.run({*input}, true, {});
    co_await running;
    if (self)
        self->setRetrying(refId, false);
}

UnderstandingBatchCallbacks UnderstandingTasks::batchCallbacks()
{
    assertGuiThread();
    // The pointer is only ever read on the GUI thread, inside the bodies handed to it.
    const QPointer<UnderstandingTasks> weak(this);
    UnderstandingBatchCallbacks callbacks;
    // Asks the gate afresh at every call, so a space that stops allowing changes during a batch
    // answers no. A controller that has gone answers no as well.
    callbacks.shouldContinue = [weak]() -> QCoro::Task<bool> {
        QCoro::Task<bool> asking =
            MainThreadHop::get<bool>([weak] { return weak && weak->m_gate.orderChangeAvailability().isAvailable(); });
        co_return co_await asking;
    };
    // The error stays stored after the batch ends, which lets `understandingBatchStopReason` give
    // it later, until a reported success clears it.
    callbacks.onBatchLevelStop = [weak](ModelProviderError error) -> QCoro::Task<void> {
        QCoro::Task<void> storing = MainThreadHop::run([weak, error] {
            if (weak)
                weak->setUnderstandingBatchStopError(error);
        });
        co_await storing;
    };
    callbacks.onUnderstood = [weak]() -> QCoro::Task<void> {
        QCoro::Task<void> clearing = MainThreadHop::run([weak] {
            if (weak)
                weak->setUnderstandingBatchStopError(std::nullopt);
        });
        co_await clearing;
    };
    return callbacks;
}

} // namespace zelvo
