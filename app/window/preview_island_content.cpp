#include "app/window/preview_island_content.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

std::optional<FileRefRecord> previewIslandRef(const SessionCoordinator &coordinator)
{
    if (!coordinator.viewRequests().previewIslandOpen() || !coordinator.docks().inspectorOpen() ||
        coordinator.audit().isAuditDocked())
        return std::nullopt;
    const SelectionKind kind = coordinator.selection().kind();
    const auto *single = std::get_if<SelectionKind::SingleCard>(&kind.value);
    if (!single)
        return std::nullopt;
    const CanvasSnapshot &snapshot = coordinator.publisher().snapshot();
    for (const CardRecord &card : snapshot.cards) {
        if (card.id != single->cardId)
            continue;
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.constEnd() || ref->resolvedItemKind() != FileRefRecord::ItemKind::File)
            return std::nullopt;
        return *ref;
    }
    return std::nullopt;
}

} // namespace zelvo
