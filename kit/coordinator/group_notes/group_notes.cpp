// The user's note, summary and colour of a group: written on a worker, one transaction each, then a new snapshot.

#include "kit/coordinator/group_notes/group_notes.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/database/database_queue.h"
#include "kit/database/source.h"
#include "kit/store/session_store.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace zelvo {

GroupNotes::GroupNotes(const SpaceContext &space, const EditGate &gate, SnapshotPublisher &publisher)
    : m_space(space), m_gate(gate), m_publisher(publisher), m_alive(std::make_shared<bool>(true))
{
}

QCoro::Task<bool> GroupNotes::setGroupNote(QString groupId, std::optional<QString> note)
{
    return write(std::move(groupId), Column::Note, std::move(note));
}

QCoro::Task<bool> GroupNotes::setGroupSummary(QString groupId, std::optional<QString> summary)
{
    return write(std::move(groupId), Column::Summary, std::move(summary));
}

QCoro::Task<bool> GroupNotes::setGroupColor(QString groupId, std::optional<QString> color)
{
    return write(std::move(groupId), Column::Color, std::move(color));
}

QCoro::Task<bool> GroupNotes::write(QString groupId, Column column, std::optional<QString> value)
{
    assertOnGuiThread("GroupNotes");
    if (!m_gate.orderChangeAvailability().isAvailable())
        co_return false;
    const std::shared_ptr<DatabaseQueue> db = m_space.db();
    const QString sessionId = m_space.sessionId();
    const QFuture<bool> writing =
        runPooled(NamedPools::userInitiated(), [db, sessionId, groupId, column, value] {
            try {
                SessionStore store(db);
                switch (column) {
                case Column::Note:
                    store.setGroupNote(groupId, value, sessionId);
                    break;
                case Column::Summary:
                    store.setGroupSummary(groupId, value, Source::User, sessionId);
                    break;
                case Column::Color:
                    store.setGroupColor(groupId, value, sessionId);
                    break;
                }
                return true;
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                return false;
            }
        });
    const std::weak_ptr<bool> alive = m_alive;
    const bool stored = co_await writing;
    if (!stored || alive.expired())
        co_return stored;
    // The caller hears of the write once the snapshot shows it. Only the future is kept across the wait: a reload
    // dropped with the space drops the promise too, which ends the wait (a promise held here would keep it open).
    SnapshotReloadRequest request;
    const QFuture<void> published = request.settledFuture();
    m_publisher.requestReload(std::move(request));
    co_await published;
    co_return true;
}

} // namespace zelvo
