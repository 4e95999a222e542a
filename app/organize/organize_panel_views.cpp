/*
 * Hands the inspector two factories that build a fresh overview or review widget on each call; no
 * parent is passed, so the caller must place the widget.
 */
#include "app/organize/organize_panel_views.h"

#include "app/organize/overview_view.h"
#include "app/organize/review_view.h"

namespace zelvo {

void installOrganizeInspectorViews(InspectorServices &services)
{
    services.overview = [](std::shared_ptr<SessionCoordinator> space) -> QWidget * {
        return new OverviewView(std::move(space));
    };
    services.review = [](std::shared_ptr<SessionCoordinator> space, std::function<void()> onDone) -> QWidget * {
        return new ReviewView(std::move(space), std::move(onDone));
    };
}

} // namespace zelvo
