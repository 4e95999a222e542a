// Archiving and reactivating the open space.

#include "kit/coordinator/watching/watch_and_ingest.h"

#include "kit/base/clock.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

QCoro::Task<bool> WatchAndIngest::archiveCurrentSession()
{
    assertGuiThread();
    if (m_gate.isIngestPlacementInFlight()) {
        // The placement's last step archives once the cards are written.
        m_archiveAfterIngestPlacement = true;
        abandonInFlightIngest();
        co_return false;
    }
    if (m_gate.isArchived())
        co_return false;

    // The space reads as archived from here on, so that nothing is edited or placed while the status is written; a
    // reactivation asked for meanwhile sees the new generation.
    const qint64 generation = m_archiveGeneration + 1;
    setArchiveGeneration(generation);
    m_gate.markArchived();
    const std::weak_ptr<WatchAndIngest> weak = m_self;
    const QFuture<std::optional<QString>> writing = runPooled(
        spaceStatusPool(),
        [db = m_space.db(), sessionId = m_space.sessionId(), now = m_space.services().clock->now()]()
            -> std::optional<QString> {
            try {
                SessionStore(db).archive(sessionId, now);
                return std::nullopt;
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                return QString::fromUtf8(error.what());
            } catch (...) {
                logCaught();
                return QString();
            }
        });
    const std::optional<QString> failure = co_await writing;
    const std::shared_ptr<WatchAndIngest> self = weak.lock();
    if (!self)
        co_return !failure;
    co_return self->finishArchive(generation, failure);
}

bool WatchAndIngest::finishArchive(qint64 generation, const std::optional<QString> &failure)
{
    assertGuiThread();
    if (failure) {
        // A space whose archive failed keeps its history and stays editable (unless it was archived again since).
        if (m_archiveGeneration == generation && m_gate.isArchived())
            m_gate.markActive();
        m_host.showCommandFeedback(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "归档失败，空间保持原样")), *failure);
        return false;
    }
    if (!m_gate.isArchived()) {
        // Reactivated while the archive was written, by a write that may have landed first: the reactivation is the
        // later wish, so it is stored again and the space stays as it shows.
        qCInfo(lcCoordinator) << "[SessionCoordinator] reactivated while its archive was stored; it stays active";
        const QFuture<void> restoring = runPooled(
            spaceStatusPool(),
            [db = m_space.db(), sessionId = m_space.sessionId(), now = m_space.services().clock->now()] {
                try {
                    SessionStore(db).reactivate(sessionId, now);
                } catch (...) {
                    logCaught();
                }
            });
        Q_UNUSED(restoring);
        return false;
    }
    m_history.cancelPendingHistoryRestore();
    abandonInFlightIngest();
    m_history.clear();
    m_host.spaceArchived();
    return true;
}

// The one way back from the archive of an open space, whoever asks (the space settings, the archived-spaces sheet, an
// undo of an applied plan, the commands): the stored status first, on the worker that writes archives too, then the
// flag and the folder watch that the archived space went without.
QCoro::Task<bool> WatchAndIngest::reactivateCurrentSessionOffGuiThread()
{
    assertGuiThread();
    const std::weak_ptr<WatchAndIngest> weak = m_self;
    const qint64 archives = m_archiveGeneration;
    const QFuture<bool> writing = runPooled(
        spaceStatusPool(), [db = m_space.db(), sessionId = m_space.sessionId(), now = m_space.services().clock->now()] {
            try {
                SessionStore(db).reactivate(sessionId, now);
                return true;
            } catch (...) {
                logCaught();
                return false;
            }
        });
    const bool written = co_await writing;
    std::shared_ptr<WatchAndIngest> self = weak.lock();
    if (!written || !self)
        co_return false;
    if (self->m_archiveGeneration != archives) {
        // The archive may have been stored before the reactivation: it is stored again, so the store says what the
        // space shows.
        qCInfo(lcCoordinator) << "[SessionCoordinator] archived while its reactivation was stored; it stays archived";
        const QFuture<void> rearchiving = runPooled(
            spaceStatusPool(),
            [db = self->m_space.db(), sessionId = self->m_space.sessionId(), now = self->m_space.services().clock->now()] {
                try {
                    SessionStore store(db);
                    if (store.session(sessionId).status == SessionRecord::Status::Active)
                        store.archive(sessionId, now);
                } catch (...) {
                    logCaught();
                }
            });
        self.reset(); // nothing of the controller is kept across the write
        co_await rearchiving;
        co_return false;
    }
    self->reactivateInPlace();
    co_return true;
}

void WatchAndIngest::reactivateInPlace()
{
    assertGuiThread();
    if (!m_gate.isArchived())
        return;
    m_gate.markActive();
    startWatching();
}

} // namespace zelvo
