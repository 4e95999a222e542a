// Rebuilding the snapshot: every change of a space ends here.

#include "kit/coordinator/session_coordinator.h"

#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/database_queue.h"

#include <QFileInfo>

namespace zelvo {

namespace {

/// Whether the files behind the cards changed in a way the related-files panel shows: references added or removed,
/// a new path or status, or other relation groups.
bool relatedFilesChanged(const CanvasSnapshot &previous, const CanvasSnapshot &next)
{
    if (previous.refsById.size() != next.refsById.size())
        return true;
    for (auto it = previous.refsById.cbegin(); it != previous.refsById.cend(); ++it) {
        const auto now = next.refsById.constFind(it.key());
        if (now == next.refsById.constEnd() || now->currentPath != it->currentPath || now->status != it->status)
            return true;
    }
    return previous.relationGroups != next.relationGroups;
}

std::optional<QString> focusedSlot(const GroupRecord &group)
{
    if (!group.blockConfig || !group.blockConfig->calendar)
        return std::nullopt;
    return group.blockConfig->calendar->focusedSlot;
}

/// The first calendar block whose focused day is set and differs from the one it had before.
std::optional<QString> newlyFocusedCalendarBlock(const CanvasSnapshot &previous, const CanvasSnapshot &next)
{
    QHash<QString, const GroupRecord *> previousById;
    for (const GroupRecord &group : previous.groups)
        previousById.insert(group.id, &group);
    for (const GroupRecord &group : next.groups) {
        if (group.kind != GroupRecord::Kind::Calendar)
            continue;
        const std::optional<QString> slot = focusedSlot(group);
        if (!slot)
            continue;
        const GroupRecord *before = previousById.value(group.id);
        if (!before || focusedSlot(*before) != slot)
            return group.id;
    }
    return std::nullopt;
}

} // namespace

bool SessionCoordinator::deferUntilIngestPlacement(RebuildReason reason, const QSet<QString> &invalidatedRefIds,
                                                   bool animate)
{
    if (!m_isIngestPlacementInFlight || !m_ingestTask)
        return false;
    // Runs once after this ingest ends, unless the coordinator is gone or a newer ingest started meanwhile.
    const qint64 generation = m_ingestGeneration;
    m_ingestTask.whenFinished([weak = m_self, generation, reason, invalidatedRefIds, animate] {
        const auto self = weak.lock();
        if (!self || self->m_ingestGeneration != generation)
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

    // Load (or take) the new snapshot, with a stamp before the load.
    std::optional<DatabaseStamp> firstStamp;
    CanvasSnapshot next;
    const bool preloaded = preloadedSnapshot.has_value();
    if (preloaded) {
        next = std::move(*preloadedSnapshot);
    } else {
        firstStamp = DatabaseStamp::read(*m_db);
        next = loadSnapshot(m_db, m_sessionId);
    }
    const bool related = relatedFilesChanged(m_snapshot, next);

    // The calendar panel follows a newly focused day before the snapshot is published.
    if (const std::optional<QString> focused = newlyFocusedCalendarBlock(m_snapshot, next)) {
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
    discardSummaryStateForDeletedGroups(presentGroupIds, reason);

    m_snapshotStamp.reset();
    if (!preloaded && firstStamp) {
        const std::optional<DatabaseStamp> second = DatabaseStamp::read(*m_db);
        if (second && *second == *firstStamp)
            m_snapshotStamp = firstStamp;
    }

    const bool contentMayHaveChanged = reason != RebuildReason::PositionOnly;
    if (contentMayHaveChanged)
        setFileInfoRevision(m_fileInfoRevision + 1);
    if (related)
        setRelatedFilesRevision(m_relatedFilesRevision + 1);
    if (contentMayHaveChanged)
        refreshAppDockPresentation(false);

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

    if (contentMayHaveChanged && m_searchActive) {
        m_searchTask.cancel();
        setSearchGeneration(m_searchGeneration + 1);
        const TaskHandle task = TaskHandle::started();
        setSearchTask(task);
        QMetaObject::invokeMethod(
            this,
            [weak = m_self, task] {
                const auto self = weak.lock();
                if (self && !task.isCancelled())
                    self->replaySearch();
                task.finish();
            },
            Qt::QueuedConnection);
    }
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
