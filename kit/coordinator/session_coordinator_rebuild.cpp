// The coordinator's side of the snapshot publisher: what the other features do when a new snapshot is published,
// in the order they do it.

#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/docks/app_dock_controller.h"

#include <algorithm>

namespace zelvo {

/// The publisher's window onto the space: the ingest it waits for and the reactions of the coordinator's features.
class SessionCoordinator::PublisherHost final : public CoordinatorPartHost<SnapshotPublisher::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    const FlowSlot &ingestFlow() const override { return m_c.m_watching->ingestFlow(); }

    void aboutToPublish(const SnapshotPublisher::Publication &publication) override
    {
        // The calendar panel follows a newly focused day before the snapshot is published.
        if (const std::optional<QString> &focused = publication.changes.newlyFocusedCalendarBlock)
            m_c.m_viewRequests->followFocusedCalendarBlock(focused);
    }

    // No feature of the space keeps state to drop between the snapshot and its stamp.
    void snapshotStored(const SnapshotPublisher::Publication &) override {}

    void published(const SnapshotPublisher::Publication &publication) override
    {
        const CanvasSnapshot &snapshot = m_c.m_snapshot;
        const bool contentMayHaveChanged = publication.contentMayHaveChanged();
        // The admission of watched files follows the references that came while it costs no more than they do.
        m_c.m_watching->snapshotPublished();

        // Selections whose object is gone.
        QSet<QString> presentGroupIds;
        presentGroupIds.reserve(snapshot.groups.size());
        for (const GroupRecord &group : snapshot.groups)
            presentGroupIds.insert(group.id);
        m_c.m_selection->forgetVanished(presentGroupIds);
        if (GroupAI *ai = existingGroupAI(m_c))
            ai->forgetVanishedGroups(presentGroupIds);

        if (m_c.m_canvasView) {
            const WatchPhaseTimer timer("publish: canvas view");
            m_c.m_viewLink->showSnapshot(snapshot, m_c.pendingCardIds(), publication.invalidatedRefIds,
                                         publication.animate, publication.preparedCardLayers);
        }

        // The hits on screen follow a canvas whose cards may have changed.
        if (contentMayHaveChanged) {
            const WatchPhaseTimer timer("publish: search replay");
            m_c.m_navigation->replaySearchAfterRebuild();
        }
        if (contentMayHaveChanged && m_c.m_onContentMutation) {
            const WatchPhaseTimer timer("publish: content listeners");
            m_c.m_onContentMutation();
        }
        // The dock follows the canvas's files; its inputs tell whether anything is to be looked up.
        if (contentMayHaveChanged && m_c.m_toolDock) {
            const WatchPhaseTimer timer("publish: dock");
            m_c.appDock().refreshAppDockPresentation(false);
        } else if (m_c.m_toolDock) {
            m_c.appDock().followPublishedCanvas();
        }
    }

    void reflowGroupsOfChangedRefs(const QSet<QString> &refIds) override { m_c.reflowGroupsOfChangedRefs(refIds); }
};

std::unique_ptr<SnapshotPublisher::Host> SessionCoordinator::Hosts::makePublisherHost(SessionCoordinator &coordinator)
{
    return std::make_unique<PublisherHost>(coordinator);
}

} // namespace zelvo
