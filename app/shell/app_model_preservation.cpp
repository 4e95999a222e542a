// The application model's side of the review that saves copies of files at risk.

#include "app/shell/app_model.h"

#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/watching/watch_and_ingest.h"

namespace zelvo {

void AppModel::refreshAfterFilePreservation()
{
    assertGuiThread();
    if (m_coordinator) {
        // The watcher was set up over the old paths: it starts again over the references as they are now (read on
        // a worker, as the canvas reads the copies' paths).
        const SpaceParts open(m_coordinator);
        open.watching().stopWatching(true);
        SnapshotReloadRequest reload;
        reload.reason = RebuildReason::SearchSetMayChange;
        open.publisher().requestReload(std::move(reload));
        open.watching().startWatching();
    }
    bumpSummaries();
}

} // namespace zelvo
