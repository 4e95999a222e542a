/*
 * Tells when a press becomes a drag, and where that press began for the pending cases.
 */
#include "kit/canvas_view/pointer_session.h"

#include <cmath>

namespace zelvo::PointerSessionRules {

bool exceedsDragThreshold(QPointF downView, QPointF currentView)
{
    const QPointF d = currentView - downView;
    // The limit itself counts: a move of (3, 2), about 3.6, stays a press, while (0, 4) drags.
    return std::hypot(d.x(), d.y()) >= dragThreshold;
}

std::optional<QPointF> pendingDownView(const PointerSession &session)
{
    if (const auto *cards = std::get_if<MouseSession::PendingCards>(&session))
        return cards->downView;
    if (const auto *selection = std::get_if<MouseSession::PendingSelection>(&session))
        return selection->downView;
    if (const auto *group = std::get_if<MouseSession::PendingGroup>(&session))
        return group->downView;
    return std::nullopt;
}

} // namespace zelvo::PointerSessionRules
