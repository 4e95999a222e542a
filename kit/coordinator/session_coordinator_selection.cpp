// The coordinator's side of the selection (what it reads of the space), and the space's name.

#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_stamp.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

/// The selection's window onto the space: the published snapshot and the attached view.
class SessionCoordinator::SelectionHost final : public CoordinatorPartHost<Selection::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    CanvasViewPort *canvasView() const override { return m_c.m_canvasView.data(); }
};

std::unique_ptr<Selection::Host> SessionCoordinator::Hosts::makeSelectionHost(SessionCoordinator &coordinator)
{
    return std::make_unique<SelectionHost>(coordinator);
}

QString SessionCoordinator::spaceName() const
{
    assertGuiThread();
    // Every change of the space's record made here bumps the publisher's `spaceMetaRevision`, and one made by another
    // process comes with a snapshot at a new database stamp: the name read at the current revision and stamp stands
    // until either changes.
    const qint64 revision = m_publisher->spaceMetaRevision();
    const auto stamp = m_publisher->snapshotStamp();
    const qint64 stampChanges = stamp ? stamp->changes : -1;
    const qint64 stampVersion = stamp ? stamp->dataVersion : -1;
    if (m_spaceNameRead && m_spaceNameRead->revision == revision && m_spaceNameRead->stampChanges == stampChanges
        && m_spaceNameRead->stampVersion == stampVersion)
        return m_spaceNameRead->name;
    try {
        QString name = m_sessionStore->session(m_sessionId).name;
        m_spaceNameRead = SpaceNameRead{revision, stampChanges, stampVersion, name};
        return name;
    } catch (const std::exception &) {
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "空间"));
    }
}

} // namespace zelvo
