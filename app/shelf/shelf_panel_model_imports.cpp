// The panel model's exchange with other applications: drops and handed-over files take the import road of the
// canvas (the import folder decided on the GUI thread, the files made on a worker) and land on the shelf; a refused
// drop shows a hint for a while; items dragged out with a move leave the shelf once their file has really gone.

#include "app/shelf/shelf_panel_model.h"

#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_log.h"
#include "app/shelf/shelf_store_pool.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/base/preferences.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/import/external_drop_input.h"
#include "kit/import/external_file_import.h"
#include "kit/import/external_import_location.h"

#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>

namespace zelvo {

/// One import on its way to the shelf.
struct ShelfImportJob
{
    ExternalDropInput input;
    QString root;
    ExternalFileImportPolicy policy;
    std::shared_ptr<DatabaseQueue> db;
    /// The model's import generation when the import began.
    quint64 generation = 0;
    // Made on the worker.
    ExternalFileImport::Batch batch;
    std::optional<QString> error;
};

namespace {


/// Removes the batch's import folders off the GUI thread: those no reference uses, or all of them without a
/// database.
void discardShelfImport(const ExternalFileImport::Batch &batch, std::shared_ptr<DatabaseQueue> db, const QString &root)
{
    if (batch.directories.isEmpty())
        return;
    const QFuture<void> discarding = runPooled(NamedPools::utility(), [batch, db = std::move(db), root] {
        try {
            batch.discard(db, root);
        } catch (...) {
            logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("import clean-up failed"));
        }
    });
    Q_UNUSED(discarding);
}

/// The outcome of checking one dragged-out file.
struct ShelfMoveCheck
{
    QString itemID;
    quint64 generation = 0;
    FileRefRecord ref;
    bool moved = false;
    bool changed = false;
};

struct ShelfMoveProbe
{
    QString itemID;
    quint64 generation = 0;
    QString source;
    FileRefRecord fileRef;
};

std::vector<ShelfMoveCheck> checkShelfMoves(const std::shared_ptr<DatabaseQueue> &db,
                                            const std::vector<ShelfMoveProbe> &probes)
{
    std::vector<ShelfMoveCheck> checks;
    for (const ShelfMoveProbe &probe : probes) {
        ShelfMoveCheck check{probe.itemID, probe.generation, {}, false, false};
        try {
            const FileRefStore refs(db, probe.fileRef.sessionId);
            const FileRefStore::RefreshOutcome outcome = refs.refresh(probe.fileRef.id);
            check.ref = refs.ref(probe.fileRef.id);
            check.changed = outcome.kind() != FileRefStore::RefreshOutcome::Kind::Unchanged;
        } catch (...) {
            // Tried again at the next check, until the move's deadline.
            logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("dragged file check failed"));
            continue;
        }
        // A missing, excluded or trashed file never counts as moved away.
        const bool present = check.ref.status == FileRefRecord::Status::Ok
                             || check.ref.status == FileRefRecord::Status::Relocated;
        check.moved = present && QDir::cleanPath(check.ref.currentPath) != QDir::cleanPath(probe.source);
        checks.push_back(std::move(check));
    }
    return checks;
}

} // namespace

// Imports ----------------------------------------------------------------------------------------------------------

bool ShelfPanelModel::acceptDrop(const QMimeData &data, const CanvasDragMime::Drop &drop,
                                 Qt::KeyboardModifiers modifiers)
{
    if (!drop.ours)
        return acceptExternalDrop(data);
    if (drop.canvasCardIds.isEmpty())
        return false;
    const std::optional<ShelfTransferMode> mode = CanvasDragMime::transferMode(drop.sourceMask, modifiers);
    if (!mode)
        return false;
    return acceptCanvasCards(drop.canvasCardIds, *mode == ShelfTransferMode::Copy ? ShelfStore::TransferMode::Copy
                                                                                  : ShelfStore::TransferMode::Move);
}

bool ShelfPanelModel::acceptExternalDrop(const QMimeData &data)
{
    if (!m_deps.canCreateOrder()) {
        presentDropRejection(Rejection::IngestPlacing);
        return false;
    }
    ExternalDropInput input;
    try {
        input = ExternalDropInput::fromMimeData(data);
    } catch (...) {
        logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("unreadable drop"));
        presentDropRejection(Rejection::ImportFailed);
        return false;
    }
    return beginExternalImport(input, std::nullopt, m_externalImportPolicy);
}

bool ShelfPanelModel::importExternalURLs(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    return beginExternalImport(ExternalDropInput::fromUrls(paths), std::nullopt, m_externalImportPolicy);
}

bool ShelfPanelModel::beginExternalImport(const ExternalDropInput &input, const std::optional<QString> &root,
                                          const ExternalFileImportPolicy &policy)
{
    if (!m_deps.canCreateOrder()) {
        presentDropRejection(Rejection::IngestPlacing);
        return false;
    }
    auto job = std::make_shared<ShelfImportJob>();
    try {
        // The user's import folder is resolved only when something will be written: a broken choice does not
        // stop files that stay where they lie.
        if (root)
            job->root = *root;
        else if (input.needsPersistence(policy))
            job->root = ExternalImportLocation::directory(*m_deps.defaults);
        else
            job->root = ExternalImportLocation::defaultDirectory();
        job->input = input.requestingPromises(job->root, policy);
    } catch (...) {
        logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("import could not start"));
        presentDropRejection(Rejection::ImportFailed);
        return false;
    }
    job->policy = policy;
    job->db = m_deps.db;
    job->generation = m_webDropGeneration;
    clearDropRejection();
    setExternalImportCount(m_externalImportCount + 1);
    QCoro::Task<bool> importing = runExternalImport(QPointer<ShelfPanelModel>(this), job);
    Q_UNUSED(importing);
    return true;
}

QCoro::Task<bool> ShelfPanelModel::runExternalImport(QPointer<ShelfPanelModel> model,
                                                     std::shared_ptr<ShelfImportJob> job)
{
    QFuture<void> materializing = runPooled(NamedPools::userInitiated(), [job] {
        try {
            job->batch = job->input.materialize(job->root, job->policy);
        } catch (...) {
            job->error = describeCaughtException();
        }
    });
    co_await materializing;
    if (job->error) {
        qCWarning(lcShelfPanel).noquote() << "[ShelfPanelModel] external import failed:" << *job->error;
        if (!model)
            co_return false;
        model->finishExternalImport(job->generation, false, true);
        co_return false;
    }
    if (!model) {
        discardShelfImport(job->batch, nullptr, job->root);
        co_return false;
    }
    bool landed = false;
    if (job->generation == model->m_webDropGeneration && model->m_deps.canCreateOrder()) {
        QMap<QString, QString> originalPaths = job->batch.origins;
        QCoro::Task<bool> enqueueing = model->enqueuePreparedURLs(job->batch.urls, originalPaths);
        landed = co_await enqueueing;
        if (!landed)
            discardShelfImport(job->batch, job->db, job->root);
        if (!model)
            co_return landed;
        model->finishExternalImport(job->generation, landed, !landed);
        co_return landed;
    }
    // The panel stopped since the import began, or the shelf takes nothing now: the files go, without a hint.
    discardShelfImport(job->batch, job->db, job->root);
    model->finishExternalImport(job->generation, false, false);
    co_return false;
}

void ShelfPanelModel::finishExternalImport(quint64 generation, bool landed, bool failed)
{
    if (failed && generation == m_webDropGeneration)
        presentDropRejection(Rejection::ImportFailed);
    setExternalImportCount(m_externalImportCount - 1);
    Q_EMIT externalImportFinished(landed);
}

QCoro::Task<bool> ShelfPanelModel::enqueuePreparedURLs(QStringList paths, QMap<QString, QString> originalPaths)
{
    if (paths.isEmpty())
        co_return false;
    const std::optional<QString> owner = m_deps.ownerSessionID();
    if (!m_deps.canCreateOrder()) {
        presentDropRejection(Rejection::IngestPlacing);
        co_return false;
    }
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : std::as_const(paths))
        urls.append(QUrl::fromLocalFile(path));
    QHash<QString, QString> origins;
    for (auto it = originalPaths.cbegin(); it != originalPaths.cend(); ++it)
        origins.insert(it.key(), it.value());
    QPointer<ShelfPanelModel> self(this);
    QFuture<std::optional<std::vector<Entry>>> enqueueing =
        runPooled(shelfStorePool(), [db = m_deps.db, owner, urls, origins, now = m_clock->now()] {
            try {
                const FileRefStore refs(db, owner);
                return std::optional<std::vector<Entry>>(ShelfStore(db).enqueueEntries(urls, refs, origins, now));
            } catch (...) {
                logCaughtException(lcShelfPanel(), "ShelfPanelModel", QStringLiteral("external URL import failed"));
                return std::optional<std::vector<Entry>>();
            }
        });
    const std::optional<std::vector<Entry>> committed = co_await enqueueing;
    if (!self || !committed)
        co_return false;
    self->publishCommitted(*committed);
    self->clearDropRejection();
    co_return true;
}

// The hint ---------------------------------------------------------------------------------------------------------

void ShelfPanelModel::presentDropRejection(Rejection rejection)
{
    m_dropRejection = rejection;
    Q_EMIT dropRejectionChanged();
    Q_EMIT accessibilityAnnouncement(ShelfLocalization::dropRejectionMessage(rejection));
    // A newer refusal replaces the shown one and restarts its time.
    if (m_rejectionClearTimer)
        m_clock->cancel(*m_rejectionClearTimer);
    QPointer<ShelfPanelModel> self(this);
    m_rejectionClearTimer = m_clock->schedule(m_deps.rejectionHintDuration, [self] {
        if (!self)
            return;
        self->m_rejectionClearTimer.reset();
        self->clearDropRejection();
    });
}

void ShelfPanelModel::clearDropRejection()
{
    if (m_rejectionClearTimer) {
        m_clock->cancel(*m_rejectionClearTimer);
        m_rejectionClearTimer.reset();
    }
    if (!m_dropRejection)
        return;
    m_dropRejection.reset();
    Q_EMIT dropRejectionChanged();
}

void ShelfPanelModel::setExternalImportCount(int count)
{
    Q_ASSERT(count >= 0);
    m_externalImportCount = count;
    Q_EMIT dropRejectionChanged();
}

void ShelfPanelModel::resetTransientState()
{
    // Imports still running discard their files when they finish and show no hint.
    ++m_webDropGeneration;
    stopWaitingForExternalMoves();
    clearDropRejection();
    setDropTargeted(false);
}

// Items dragged out ------------------------------------------------------------------------------------------------

void ShelfPanelModel::dragEnded(const QStringList &itemIDs, Qt::DropAction operation,
                                const std::optional<QHash<QString, QString>> &externalSources)
{
    for (const QString &id : itemIDs)
        m_pendingExternalMoves.remove(id);
    // A copy, a link or a refused drop leaves the shelf as it is.
    if (operation != Qt::MoveAction || !externalSources)
        return;
    const qint64 deadline = m_clock->monotonicMilliseconds() + qint64(externalMoveWindow.count());
    for (const QString &id : itemIDs) {
        const auto source = externalSources->constFind(id);
        if (source == externalSources->cend())
            continue;
        for (const Entry &entry : m_entries) {
            if (entry.item.id == id) {
                m_pendingExternalMoves.insert(id, PendingExternalMove{*source, entry.fileRef, ++m_nextMoveGeneration,
                                                                      deadline});
                break;
            }
        }
    }
    if (!m_pendingExternalMoves.isEmpty() && !m_externalMovePolling)
        startExternalMovePolling();
}

void ShelfPanelModel::startExternalMovePolling()
{
    m_externalMovePolling = true;
    const quint64 run = ++m_externalMovePollingRun;
    // The first check runs on the next turn of the event loop. A check whose worker is done before the model
    // awaits it answers at once, so started here it could confirm a drag whose later drag end, reported in this
    // same turn, says otherwise.
    QPointer<ShelfPanelModel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, run] {
            if (self && run == self->m_externalMovePollingRun && self->m_externalMovePolling)
                self->externalMoveRound(run, 0);
        },
        Qt::QueuedConnection);
}

void ShelfPanelModel::externalMoveRound(quint64 run, int round)
{
    m_externalMoveTimer.reset();
    QCoro::connect(reconcileExternalMoves(), this, [this, run, round] {
        if (run != m_externalMovePollingRun || !m_externalMovePolling)
            return;
        if (m_pendingExternalMoves.isEmpty()) {
            stopWaitingForExternalMoves();
            return;
        }
        QPointer<ShelfPanelModel> self(this);
        m_externalMoveTimer = m_clock->schedule(externalMovePollInterval, [self, run, round] {
            if (!self || run != self->m_externalMovePollingRun || !self->m_externalMovePolling)
                return;
            self->m_externalMoveTimer.reset();
            // A run checks at most this many times, the first right after the drag ended.
            if (round + 1 >= externalMoveMaxChecks)
                self->stopWaitingForExternalMoves();
            else
                self->externalMoveRound(run, round + 1);
        });
    });
}

void ShelfPanelModel::stopWaitingForExternalMoves()
{
    ++m_externalMovePollingRun;
    m_externalMovePolling = false;
    if (m_externalMoveTimer) {
        m_clock->cancel(*m_externalMoveTimer);
        m_externalMoveTimer.reset();
    }
    m_pendingExternalMoves.clear();
}

QCoro::Task<void> ShelfPanelModel::reconcileExternalMoves()
{
    // Only moves of items still on the shelf and still within their time are checked.
    const qint64 now = m_clock->monotonicMilliseconds();
    std::vector<ShelfMoveProbe> probes;
    for (auto it = m_pendingExternalMoves.begin(); it != m_pendingExternalMoves.end();) {
        if (!containsItem(it.key()) || it->deadline <= now) {
            it = m_pendingExternalMoves.erase(it);
            continue;
        }
        probes.push_back({it.key(), it->generation, it->source, it->fileRef});
        ++it;
    }
    if (probes.empty())
        co_return;
    QPointer<ShelfPanelModel> self(this);
    QFuture<std::vector<ShelfMoveCheck>> checking =
        runPooled(NamedPools::utility(), [db = m_deps.db, probes] { return checkShelfMoves(db, probes); });
    const std::vector<ShelfMoveCheck> checks = co_await checking;
    if (!self)
        co_return;
    QSet<QString> changedRefs;
    for (const ShelfMoveCheck &check : checks) {
        if (check.changed)
            changedRefs.insert(check.ref.id);
    }
    if (!changedRefs.isEmpty()) {
        QCoro::Task<bool> reloading = self->reload();
        co_await reloading;
        if (!self)
            co_return;
        Q_EMIT self->fileReferencesChanged(changedRefs);
    }
    // A move counts only for the drag it was recorded for, and only within its time.
    const qint64 later = self->m_clock->monotonicMilliseconds();
    QStringList confirmed;
    for (const ShelfMoveCheck &check : checks) {
        const auto pending = self->m_pendingExternalMoves.constFind(check.itemID);
        if (check.moved && pending != self->m_pendingExternalMoves.cend() && pending->generation == check.generation
            && pending->deadline > later)
            confirmed.append(check.itemID);
    }
    for (const QString &id : std::as_const(confirmed))
        self->m_pendingExternalMoves.remove(id);
    if (!confirmed.isEmpty()) {
        QCoro::Task<bool> removing = self->removeFromShelf(confirmed);
        co_await removing;
    }
}

} // namespace zelvo
