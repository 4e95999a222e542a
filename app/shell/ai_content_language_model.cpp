// The AI content language of the application's database: the status and preview, the guarded change and the
// regeneration job that understands the queued files again.

#include "app/shell/ai_content_language_model.h"

#include "app/shell/app_menu_log.h"
#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/ai_content_language_copy.h"

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

/// The model's store accesses, one at a time and in the order they were asked for.
QThreadPool &contentLanguagePool()
{
    // Created on the first call and kept for the whole run. The single thread is what keeps the
    // accesses in order.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("ai-content-language"), QThread::NormalPriority, 1);
    return pool;
}

/// Runs a store access on the model's worker; none when it failed (logged with what it was).
template<typename T>
QCoro::Task<std::optional<T>> contentLanguageStoreCall(const char *what, std::function<T()> body)
{
    // `what` crosses to the worker as a bare pointer, so it has to be a string literal or
    // otherwise outlive the call.
    QFuture<std::optional<T>> running =
        runPooled(contentLanguagePool(), [what, body = std::move(body)]() -> std::optional<T> {
            try {
                return body();
            } catch (const std::exception &error) {
                qCWarning(lcAppModel).noquote() << "[AppModel] aiContentLanguage" << what << "error:" << error.what();
            } catch (...) {
                qCWarning(lcAppModel).noquote()
                    << "[AppModel] aiContentLanguage" << what << "error:" << describeCaughtException();
            }
            return std::nullopt;
        });
    co_return co_await running;
}

/// The file's record when it can be understood now: present, not missing, excluded or trashed, and readable at its
/// current path. Runs on the model's worker.
std::optional<FileRefRecord> contentLanguageReadableFile(const std::shared_ptr<DatabaseQueue> &db, const QString &id)
{
    const std::optional<FileRefRecord> record =
        db->read([&](Database &database) { return FileRefRecord::fetchOne(database, id); });
    if (!record || record->status == FileRefRecord::Status::Missing
        || record->status == FileRefRecord::Status::Excluded || record->status == FileRefRecord::Status::Trashed)
        return std::nullopt;
    // The stored status can lag behind the disk, so the file itself is looked at as well.
    const QFileInfo info(record->currentPath);
    if (!info.exists() || !info.isReadable())
        return std::nullopt;
    return record;
}

/// Clears a flag of the model when the operation that set it ends, unless the model is gone.
class ContentLanguageActing
{
public:
    ContentLanguageActing(QObject *owner, bool &flag) : m_owner(owner), m_flag(flag)
    {
        m_flag = true;
    }
    ~ContentLanguageActing()
    {
        // The flag is a reference into the owner. A suspended coroutine can outlive the model, and
        // writing the flag then would touch freed memory.
        if (m_owner)
            m_flag = false;
    }
    // A copy would clear the flag when the first of the two ends, while the operation is still
    // running.
    ContentLanguageActing(const ContentLanguageActing &) = delete;
    ContentLanguageActing &operator=(const ContentLanguageActing &) = delete;

private:
    QPointer<QObject> m_owner;
    bool &m_flag;
};

QCoro::Task<bool> contentLanguageShouldContinue(QPointer<AIContentLanguageModel> weak, AIContentLanguageStore store,
                                                QString generation)
{
    // The weak pointer is tested on the main thread, where the model can be tested without racing
    // its destruction. The store is asked afterwards, and a failed read counts as "do not
    // continue".
    QCoro::Task<bool> alive = MainThreadHop::get<bool>([weak] { return !weak.isNull(); });
    if (!co_await alive)
        co_return false;
    QCoro::Task<std::optional<bool>> checking = contentLanguageStoreCall<bool>(
        "isCurrent", [store, generation] { return store.isCurrent(generation); });
    const std::optional<bool> current = co_await checking;
    co_return current.value_or(false);
}

} // namespace

// The inputs of one regeneration run, held as copies and shared pointers, so that the run does not
// depend on the model staying alive between two steps. Language and generation are fixed when the
// run starts; once the store's generation moves on, isCurrent() turns false and the run ends.
struct AIContentLanguageModel::Job
{
    std::shared_ptr<DatabaseQueue> db;
    AIContentLanguageStore store;
    std::shared_ptr<ModelProvider> textProvider;
    std::shared_ptr<ModelProvider> visionProvider;
    CanonicalLanguage language = CanonicalLanguage::ZhHans;
    QString generation;
    // The queue as it stood at the start. Entries can be dealt with elsewhere in the meantime, so
    // each one is checked with isPending() when its turn comes.
    std::vector<FileRefRecord> files;
    // The same stop source as the model's m_task, through which pause() and the destructor end the
    // run.
    std::shared_ptr<std::stop_source> cancelled;
    UnderstandFile understandFile;
    UnderstandingBatchCallbacks callbacks;
    /// When this job last rebuilt the open spaces (monotonic milliseconds); none before the first time.
    std::optional<qint64> lastRefreshMs;
};

AIContentLanguageModel::AIContentLanguageModel(std::shared_ptr<DatabaseQueue> db, Services services,
                                               QObject *parent)
    : QObject(parent), m_db(std::move(db)), m_store(m_db), m_services(std::move(services))
{
    Q_ASSERT(m_db);
    // Services left empty get the application's own functions. The providers and understandFile
    // have no default: without a text provider or understandFile, resumeJob() reports that there
    // is no service, while a null vision provider is passed along as it is.
    if (!m_services.coordinatorBlocker)
        m_services.coordinatorBlocker = &SessionCoordinator::hasLanguageChangeBlocker;
    if (!m_services.commandBarBlocker)
        m_services.commandBarBlocker = &CommandBarModel::hasLanguageChangeBlocker;
    if (!m_services.refreshSpaces)
        m_services.refreshSpaces = &SessionCoordinator::refreshAfterLanguageChange;
    if (!m_services.clock)
        m_services.clock = Clock::system();
    // The interface's language as the core library's texts resolve it, which is also the anchor the spaces store
    // when they first need one: the setting shows what will be written.
    if (!m_services.interfaceLanguage)
        m_services.interfaceLanguage = &interfaceLanguageAnchor;
}

AIContentLanguageModel::~AIContentLanguageModel()
{
    // The job holds the model weakly; it stops at its next step.
    if (m_task)
        m_task->request_stop();
}

CanonicalLanguage AIContentLanguageModel::displayedLanguage() const
{
    // While the store holds no language the interface's language stands in, so choosing that one
    // in select() counts as no change.
    if (m_status && m_status->language)
        return *m_status->language;
    return m_services.interfaceLanguage();
}

// Reading ---------------------------------------------------------------------------------------------------------

QCoro::Task<void> AIContentLanguageModel::reload()
{
    struct Read
    {
        Status status;
        std::vector<PendingFailure> failures;
    };
    // The model can be deleted while this coroutine is suspended, so `self` is tested after each
    // wait before a member is touched. The store is copied so that the worker does not reach into
    // the model. The other coroutines here keep the same rule.
    const QPointer<AIContentLanguageModel> self(this);
    const AIContentLanguageStore store = m_store;
    // Pruning comes first so that excluded files enter neither the status nor the failures. Both
    // are read in one call on the single worker, so no other access of this model falls between
    // them.
    QCoro::Task<std::optional<Read>> reading = contentLanguageStoreCall<Read>("reload", [store] {
        store.pruneExcludedFiles();
        Read read;
        read.status = store.status();
        read.failures = store.failures();
        return read;
    });
    std::optional<Read> read = co_await reading;
    if (!self)
        co_return;
    // A failed read drops the status, and displayedLanguage() falls back to the interface's
    // language. The earlier failures stay in place.
    if (!read) {
        setStatus(std::nullopt);
        setMessage(AIContentLanguageCopy::readFailed());
        co_return;
    }
    // Taken before setStatus() overwrites the old value. Going from 1 remaining to 0 clears the
    // message below; going from 0 to 0 leaves it, so a message from another operation is kept.
    const bool hadRemaining = m_status && m_status->remaining > 0;
    setStatus(read->status);
    // The queue emptied (here or through another updater): the run's notice is over.
    if (hadRemaining && read->status.remaining == 0)
        setMessage(std::nullopt);
    setFailures(std::move(read->failures));
}

// Choosing and changing ---------------------------------------------------------------------------------------------

QCoro::Task<void> AIContentLanguageModel::select(CanonicalLanguage language)
{
    // This changes no language: it prepares the preview that confirm() acts on. m_acting turns
    // away a second operation while the first one is suspended.
    if (!canEdit() || m_acting)
        co_return;
    const QPointer<AIContentLanguageModel> self(this);
    const ContentLanguageActing acting(this, m_acting);
    QCoro::Task<void> reloading = reload();
    co_await reloading;
    if (!self || !m_status)
        co_return;
    // Compared after the reload, because another updater may already have stored this language.
    if (language == displayedLanguage())
        co_return;
    // Status and count travel in the preview, so that the store can refuse the change in confirm()
    // when they no longer hold.
    const Status expected = *m_status;
    const AIContentLanguageStore store = m_store;
    QCoro::Task<std::optional<qint64>> counting =
        contentLanguageStoreCall<qint64>("affectedFileCount", [store] { return store.affectedFileCount(); });
    const std::optional<qint64> count = co_await counting;
    if (!self)
        co_return;
    if (!count) {
        setMessage(AIContentLanguageCopy::readFailed());
        co_return;
    }
    setPreview(Preview{QUuid::createUuid(), language, expected, *count});
    setMessage(std::nullopt);
}

void AIContentLanguageModel::dismissPreview()
{
    setPreview(std::nullopt);
}

QCoro::Task<void> AIContentLanguageModel::confirm()
{
    if (!canEdit() || !m_preview || m_acting)
        co_return;
    // Asked at confirmation, because blocking work can begin while the preview is open.
    if (m_services.coordinatorBlocker(m_db.get()) || m_services.commandBarBlocker()) {
        setPreview(std::nullopt);
        setMessage(AIContentLanguageCopy::blocked());
        co_return;
    }
    const QPointer<AIContentLanguageModel> self(this);
    // A copy, since dismissPreview() does not look at m_acting and can clear m_preview while the
    // change is running.
    const Preview preview = *m_preview;
    const AIContentLanguageStore store = m_store;
    std::optional<Status> changed;
    {
        // The block gives m_acting back before resumeJob() takes it again. If the two guards were
        // nested, the inner one would clear the flag while the outer one was still in force.
        const ContentLanguageActing acting(this, m_acting);
        QCoro::Task<std::optional<Status>> changing = contentLanguageStoreCall<Status>(
            "change", [store, preview] { return store.change(preview.language, preview.status, preview.count); });
        changed = co_await changing;
        if (!self)
            co_return;
        if (!changed) {
            // Refused as stale, or failed: nothing was written.
            setPreview(std::nullopt);
            // The reload runs before the message is set, because it can clear the message or put
            // its own in place.
            QCoro::Task<void> reloading = reload();
            co_await reloading;
            if (self)
                setMessage(AIContentLanguageCopy::stalePreview());
            co_return;
        }
        setStatus(*changed);
        setPreview(std::nullopt);
        m_services.refreshSpaces(m_db.get());
    }
    QCoro::Task<void> resuming = resumeJob();
    co_await resuming;
}

// Regeneration --------------------------------------------------------------------------------------------------

QCoro::Task<void> AIContentLanguageModel::resume()
{
    // confirm() goes to resumeJob() directly; this entry is for a caller from outside and gives
    // way to an operation that is under way.
    if (m_acting)
        co_return;
    QCoro::Task<void> resuming = resumeJob();
    co_await resuming;
}

void AIContentLanguageModel::pause()
{
    if (!m_isRunning)
        return;
    // The run still counts as running until the current file has returned and finishJob() has
    // cleared both flags. Until then the model shows it as pausing.
    setRunning(true, true);
    if (m_task)
        m_task->request_stop();
}

// Gathers language, providers and files, then starts the run without waiting for its end.
// m_isRunning is looked at again after the waits, so that no second run starts beside one that
// began meanwhile.
QCoro::Task<void> AIContentLanguageModel::resumeJob()
{
    if (!canEdit())
        co_return;
    const QPointer<AIContentLanguageModel> self(this);
    auto job = std::make_shared<Job>(Job{.db = m_db, .store = m_store});
    {
        const ContentLanguageActing acting(this, m_acting);
        QCoro::Task<void> reloading = reload();
        co_await reloading;
        // Regeneration needs at least one queued file and a stored language; the interface's
        // language is not used in its place here.
        if (!self || !m_status || m_status->remaining < 1 || !m_status->language || m_isRunning)
            co_return;
        job->language = *m_status->language;
        job->generation = m_status->generation;
        // Selecting the providers reads the keychain: on the worker, like the store.
        using Providers = std::pair<std::shared_ptr<ModelProvider>, std::shared_ptr<ModelProvider>>;
        QCoro::Task<std::optional<Providers>> selecting = contentLanguageStoreCall<Providers>(
            "providers", [text = m_services.textProvider, vision = m_services.visionProvider] {
                return Providers{text ? text() : nullptr, vision ? vision() : nullptr};
            });
        const std::optional<Providers> providers = co_await selecting;
        if (!self || m_isRunning)
            co_return;
        // When selecting the providers fails, both stay null and the run ends as one without a
        // service.
        if (providers) {
            job->textProvider = providers->first;
            job->visionProvider = providers->second;
        }
        if (!job->textProvider || !m_services.understandFile) {
            setMessage(AIContentLanguageCopy::noService());
            co_return;
        }
        const AIContentLanguageStore store = m_store;
        QCoro::Task<std::optional<std::vector<FileRefRecord>>> listing =
            contentLanguageStoreCall<std::vector<FileRefRecord>>("pendingFiles",
                                                                 [store] { return store.pendingFiles(); });
        std::optional<std::vector<FileRefRecord>> files = co_await listing;
        if (!self || m_isRunning)
            co_return;
        if (!files) {
            setMessage(AIContentLanguageCopy::readFailed());
            co_return;
        }
        job->files = std::move(*files);
        job->cancelled = std::make_shared<std::stop_source>();
        job->understandFile = m_services.understandFile;
        job->callbacks = jobCallbacks(job->generation);
        // Set before setRunning() emits, so that a listener that calls pause() at once finds a
        // stop source to use.
        m_task = job->cancelled;
        setRunning(true, false);
        // A message left from an earlier run has to go, because regenerateFiles() takes any
        // message as its sign to stop.
        setMessage(std::nullopt);
    }
    // The job goes on by itself; this operation ends once it started.
    QCoro::Task<void> running = runJob(self, job);
}

UnderstandingBatchCallbacks AIContentLanguageModel::jobCallbacks(const QString &generation)
{
    const QPointer<AIContentLanguageModel> weak(this);
    UnderstandingBatchCallbacks callbacks;
    // Holds the model weakly and the store by copy, so the check still gives an answer, namely
    // false, after the model is gone.
    callbacks.shouldContinue = [weak, store = m_store, generation] {
        return contentLanguageShouldContinue(weak, store, generation);
    };
    // The service's error itself is not shown: the notice says what to do.
    callbacks.onBatchLevelStop = [weak](const ModelProviderError &) {
        // The message is set on the main thread. It is more than a notice: regenerateFiles() finds
        // it before the next file and ends the run.
        return MainThreadHop::run([weak] {
            if (weak)
                weak->setMessage(AIContentLanguageCopy::serviceStopped());
        });
    };
    return callbacks;
}

// Both arguments are taken by value, so the coroutine's frame keeps the job alive across its
// waits. When the model goes during the files, the closing step is skipped, as there is nothing
// left to update.
QCoro::Task<void> AIContentLanguageModel::runJob(QPointer<AIContentLanguageModel> self, std::shared_ptr<Job> job)
{
    QCoro::Task<void> regenerating = regenerateFiles(self, job);
    co_await regenerating;
    if (!self)
        co_return;
    QCoro::Task<void> finishing = finishJob(self, job);
    co_await finishing;
}

QCoro::Task<void> AIContentLanguageModel::regenerateFiles(QPointer<AIContentLanguageModel> self,
                                                          std::shared_ptr<Job> job)
{
    const AIContentLanguageStore store = job->store;
    for (const FileRefRecord &queued : job->files) {
        // A pause leaves the remaining files queued, and a later resume() lists them again.
        if (job->cancelled->stop_requested())
            co_return;
        const QString generation = job->generation;
        QCoro::Task<std::optional<bool>> checking =
            contentLanguageStoreCall<bool>("isCurrent", [store, generation] { return store.isCurrent(generation); });
        const std::optional<bool> current = co_await checking;
        // Superseded by a newer change, or stopped by the service (or a failed read) during the last file.
        if (!self || !current.value_or(false) || self->m_message)
            co_return;
        const QString id = queued.id;
        QCoro::Task<std::optional<bool>> asking =
            contentLanguageStoreCall<bool>("isPending", [store, id] { return store.isPending(id); });
        const std::optional<bool> pending = co_await asking;
        if (!self)
            co_return;
        // Another updater may have handled the file since the list was read, so it is not
        // understood a second time.
        if (!pending.value_or(false))
            continue;
        const std::shared_ptr<DatabaseQueue> db = job->db;
        QCoro::Task<std::optional<std::optional<FileRefRecord>>> reading =
            contentLanguageStoreCall<std::optional<FileRefRecord>>(
                "fileRecord", [db, id] { return contentLanguageReadableFile(db, id); });
        const std::optional<std::optional<FileRefRecord>> record = co_await reading;
        if (!self)
            co_return;
        // The outer optional tells whether the store call succeeded, the inner one whether the
        // file can be read now. A file with either one empty is recorded as unavailable and the
        // run goes on.
        if (!record || !*record) {
            // It stays queued, now as unavailable; its own failure only leaves it waiting.
            QCoro::Task<std::optional<bool>> marking = contentLanguageStoreCall<bool>("recordUnavailable", [store, id] {
                store.recordUnavailable(id);
                return true;
            });
            co_await marking;
            if (!self)
                co_return;
            continue;
        }
        // The two stars take off both optionals. The stop token goes along so that a pause can
        // also reach a file that is being understood.
        FileStep step{job->db, **record, job->language, job->textProvider, job->visionProvider, job->callbacks,
                      job->cancelled->get_token()};
        bool analysed = false;
        // An exception concerns this file alone: it is logged, `analysed` stays false and the loop
        // moves on after the reload.
        try {
            QCoro::Task<bool> understanding = job->understandFile(std::move(step));
            analysed = co_await understanding;
        } catch (const std::exception &error) {
            qCWarning(lcAppModel).noquote() << "[AppModel] aiContentLanguage understand error:" << error.what();
        } catch (...) {
            qCWarning(lcAppModel).noquote()
                << "[AppModel] aiContentLanguage understand error:" << describeCaughtException();
        }
        if (!self)
            co_return;
        // Reloaded after a failure too, so that the remaining count and the failure list follow
        // each file.
        QCoro::Task<void> reloading = self->reload();
        co_await reloading;
        if (!self)
            co_return;
        if (analysed)
            self->refreshSpacesThrottled(*job);
    }
}

QCoro::Task<void> AIContentLanguageModel::finishJob(QPointer<AIContentLanguageModel> self, std::shared_ptr<Job> job)
{
    // The count of remaining files has to be fresh, as it decides whether a closing notice is due.
    QCoro::Task<void> reloading = self->reload();
    co_await reloading;
    if (!self)
        co_return;
    // A message that is already there, such as the one for a stopped service, takes precedence.
    // With 3 files left, a requested stop gives the paused notice and a run that reached its end
    // gives the incomplete one.
    if (!self->m_message && self->m_status && self->m_status->remaining > 0)
        self->setMessage(job->cancelled->stop_requested() ? AIContentLanguageCopy::paused() : AIContentLanguageCopy::incomplete());
    // Dropped before setRunning() emits, so that listeners no longer find the stop source of a
    // finished run.
    self->m_task.reset();
    self->setRunning(false, false);
    QCoro::Task<void> again = self->reload();
    co_await again;
    if (!self)
        co_return;
    // This last rebuild is not throttled, so files finished within the final interval show up as
    // well.
    self->m_services.refreshSpaces(self->m_db.get());
}

void AIContentLanguageModel::refreshSpacesThrottled(Job &job)
{
    const qint64 now = m_services.clock->monotonicMilliseconds();
    // The first understood file rebuilds the spaces at once; later ones do so when
    // refreshIntervalMs has passed since the last rebuild. Skipped calls do not move the time, so
    // a quick series of files cannot put the next rebuild off for ever. The monotonic clock keeps
    // changes of the system time out of this.
    if (job.lastRefreshMs && now - *job.lastRefreshMs < refreshIntervalMs)
        return;
    job.lastRefreshMs = now;
    m_services.refreshSpaces(m_db.get());
}

// Fields ----------------------------------------------------------------------------------------------------------

void AIContentLanguageModel::setStatus(std::optional<Status> status)
{
    // The setters emit changed() for a real difference only, and after the assignment, so that
    // listeners read the new value.
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT changed();
}

void AIContentLanguageModel::setRunning(bool running, bool pausing)
{
    // Both flags change ahead of a single signal, so listeners do not see one of them updated
    // without the other.
    if (m_isRunning == running && m_isPausing == pausing)
        return;
    m_isRunning = running;
    m_isPausing = pausing;
    Q_EMIT changed();
}

void AIContentLanguageModel::setMessage(std::optional<QString> message)
{
    if (m_message == message)
        return;
    m_message = std::move(message);
    Q_EMIT changed();
}

void AIContentLanguageModel::setFailures(std::vector<PendingFailure> failures)
{
    if (m_failures == failures)
        return;
    m_failures = std::move(failures);
    Q_EMIT changed();
}

void AIContentLanguageModel::setPreview(std::optional<Preview> preview)
{
    // Dismissing when no preview is open ends here without a signal.
    if (m_preview == preview)
        return;
    m_preview = std::move(preview);
    Q_EMIT changed();
}

} // namespace zelvo
