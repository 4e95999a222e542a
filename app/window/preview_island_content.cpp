/*
 * Narrows down step by step which file the preview island shows: the dock flags first, then the
 * selection, then the card and its file reference in the published snapshot. The first step that
 * fails ends it with no value.
 */
#include "app/window/preview_island_content.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/view_requests/view_requests.h"

namespace zelvo {

std::optional<FileRefRecord> previewIslandRef(const SpaceParts &space)
{
    if (!space.viewRequests().previewIslandOpen() || !space.docks().inspectorOpen() ||
        space.audit().isAuditDocked())
        return std::nullopt;
    // Held as a local because `single` below points into its variant.
    const SelectionKind kind = space.selection().kind();
    const auto *single = std::get_if<SelectionKind::SingleCard>(&kind.value);
    if (!single)
        return std::nullopt;
    const CanvasSnapshot &snapshot = space.publisher().snapshot();
    for (const CardRecord &card : snapshot.cards) {
        if (card.id != single->cardId)
            continue;
        // A card whose reference is absent from the snapshot, or resolves to something other than
        // a file, gives nothing to show.
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.constEnd() || ref->resolvedItemKind() != FileRefRecord::ItemKind::File)
            return std::nullopt;
        return *ref;
    }
    return std::nullopt;
}

} // namespace zelvo
