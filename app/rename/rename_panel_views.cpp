/*
 * Fills the inspector's service slots with functions that build the rename pages and cancel a
 * proposal. Each page gets its actions from the space, and renameBoundView then feeds it state,
 * once at creation and again after each change. The fill function passed along decides which part
 * of the space a page shows.
 */
#include "app/rename/rename_panel_views.h"

#include "app/rename/rename_manual_input.h"
#include "app/rename/rename_proposal_view.h"
#include "app/rename/rename_template_input.h"
#include "kit/coordinator/space_parts.h"

namespace zelvo {

namespace {

/// Shows `fill` of the space on `view` now and after every turn in which the space changed, while the view lives.
template<typename View, typename Fill>
View *renameBoundView(View *view, const SpaceParts &space, Fill fill)
{
    // Filled before subscribing, so the page has its state when it is returned and need not wait
    // for a change.
    view->setState(fill(space));
    // The callback holds the coordinator weakly, so the subscription does not keep it alive. Once
    // the coordinator is gone, the callback does nothing and the page keeps its last state.
    space.onChanged(view, [view, weak = std::weak_ptr<SessionCoordinator>(space.coordinator()), fill] {
        if (const std::shared_ptr<SessionCoordinator> coordinator = weak.lock())
            view->setState(fill(SpaceParts(coordinator)));
    });
    return view;
}

} // namespace

void installRenameInspectorViews(InspectorServices &services)
{
    services.renameManual = [](std::shared_ptr<SessionCoordinator> coordinator, QString cardId) -> QWidget * {
        const SpaceParts space(std::move(coordinator));
        // The page is created without a parent, so the caller has to take it over. The card id is
        // captured by value because the fill runs long after this call has returned.
        return renameBoundView(new RenameManualInput(RenameViewActions::of(space)), space,
                               [cardId](const SpaceParts &parts) { return RenameViewSource::manual(parts, cardId); });
    };
    services.renameTemplate = [](std::shared_ptr<SessionCoordinator> coordinator,
                                 std::optional<QSet<QString>> cardIds) -> QWidget * {
        const SpaceParts space(std::move(coordinator));
        return renameBoundView(new RenameTemplateInput(RenameViewActions::of(space)), space,
                               [cardIds](const SpaceParts &parts) { return RenameViewSource::templated(parts, cardIds); });
    };
    services.renameProposal = [](std::shared_ptr<SessionCoordinator> coordinator) -> QWidget * {
        const SpaceParts space(std::move(coordinator));
        return renameBoundView(new RenameProposalView(RenameViewActions::of(space)), space,
                               [](const SpaceParts &parts) { return RenameViewSource::proposal(parts); });
    };
    services.cancelRenameProposal = [](std::shared_ptr<SessionCoordinator> coordinator) {
        const SpaceParts space(std::move(coordinator));
        // Works without a page: the actions are made on the spot, and nothing happens if the space
        // offers no cancel.
        if (const RenameViewActions actions = RenameViewActions::of(space); actions.cancelProposal)
            actions.cancelProposal();
    };
}

} // namespace zelvo
