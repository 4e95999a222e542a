// Rebuilding the snapshot: every change of a space ends here.

#include "kit/coordinator/session_coordinator.h"

#include "kit/coordinator/snapshot_reload.h"
#include "kit/database/database_queue.h"

#include <QFileInfo>

namespace zelvo {

bool SessionCoordinator::deferUntilIngestPlacement(RebuildReason reason, const QSet<QString> &invalidatedRefIds,
                                                   bool animate)
{
    if (!isIngestPlacementInFlight() || !m_ingestFlow.task())
        return false;
    // Runs once after this ingest ends, unless the coordinator is gone or a newer ingest started meanwhile.
    const qint64 generation = m_ingestFlow.generation();
    m_ingestFlow.whenFinished([weak = m_self, generation, reason, invalidatedRefIds, animate] {
        const auto self = weak.lock();
        if (!self || self->m_ingestFlow.generation() != generation)
            return;
        QMetaObject::invokeMethod(
            self.get(),
            [weak, reason, invalidatedRefIds, animate] {
                if (const auto again = weak.lock())
                    again->rebuildSnapshot(reason, invalidatedRefIds, animate);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void SessionCoordinator::rebuildSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                         std::optional<CanvasSnapshot> preloadedSnapshot,
                                         const PreparedCardLayers &preparedCardLayers)
{
    assertGuiThread();
    if (deferUntilIngestPlacement(reason, invalidatedRefIds, animate))
        return;

    // Load (or take) the new snapshot; a loaded one carries its stamp when no write raced the load.
    std::optional<DatabaseStamp> stamp;
    CanvasSnapshot next;
    if (preloadedSnapshot) {
        next = std::move(*preloadedSnapshot);
    } else {
        const std::optional<DatabaseStamp> first = DatabaseStamp::read(*m_db);
        next = loadSnapshot(m_db, m_sessionId);
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(*m_db);
        if (first && second && *first == *second)
            stamp = first;
    }
    const SnapshotChanges changes = SnapshotChanges::between(m_snapshot, next);
    publishSnapshot(reason, invalidatedRefIds, animate, std::move(next), changes, stamp, preparedCardLayers);
}

void SessionCoordinator::publishSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                         CanvasSnapshot next, const SnapshotChanges &changes,
                                         const std::optional<DatabaseStamp> &stamp,
                                         const PreparedCardLayers &preparedCardLayers)
{
    assertGuiThread();
    // The calendar panel follows a newly focused day before the snapshot is published.
    if (const std::optional<QString> &focused = changes.newlyFocusedCalendarBlock) {
        setPreferredCalendarPanelGroupId(focused);
        if (m_canvasView)
            m_canvasView->setPreferredCalendarPanelGroupId(focused);
        showCalendarFiles();
    }

    setSnapshot(next);
    QSet<QString> presentGroupIds;
    presentGroupIds.reserve(m_snapshot.groups.size());
    for (const GroupRecord &group : m_snapshot.groups)
        presentGroupIds.insert(group.id);

    m_snapshotStamp = stamp;

    const bool contentMayHaveChanged = reason != RebuildReason::PositionOnly;
    if (contentMayHaveChanged)
        setFileInfoRevision(m_fileInfoRevision + 1);
    if (changes.relatedFiles)
        setRelatedFilesRevision(m_relatedFilesRevision + 1);

    // Selections whose object is gone.
    if (m_selectedGroupId && !presentGroupIds.contains(*m_selectedGroupId))
        setSelectedGroupId(std::nullopt);
    if (m_selectedAssociationId) {
        const bool present = std::any_of(m_snapshot.associations.cbegin(), m_snapshot.associations.cend(),
                                         [&](const AssociationRecord &a) { return a.id == *m_selectedAssociationId; });
        if (!present)
            setSelectedAssociationId(std::nullopt);
    }

    if (m_canvasView)
        m_canvasView->apply(m_snapshot, pendingCardIds(), invalidatedRefIds, animate, preparedCardLayers);

    if (contentMayHaveChanged && m_onContentMutation)
        m_onContentMutation();
}

void SessionCoordinator::refreshAfterExternalChange() { rebuildSnapshot(RebuildReason::SearchSetMayChange); }

QString SessionCoordinator::appDockResolutionKey(const FileRefRecord &ref)
{
    const QString extension = QFileInfo(ref.currentPath).suffix().toLower();
    if (!extension.isEmpty())
        return QStringLiteral("ext:") + extension;
    return QStringLiteral("path:") + ref.currentPath + QLatin1Char('|')
        + (ref.mtime ? QString::number(*ref.mtime) : QStringLiteral("-"));
}

} // namespace zelvo
