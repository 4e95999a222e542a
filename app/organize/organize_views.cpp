/*
 * Fills two factory slots of the given services with lambdas that capture nothing; no view is made
 * here, only when a slot is called, with the parent passed at that call.
 */
#include "app/organize/organize_views.h"

#include "app/audit/audit_dock_view.h"
#include "app/organize/organize_progress_bar.h"
#include "app/organize/organize_proposal_view.h"

namespace zelvo {

void installOrganizeViews(AuditViewServices &services)
{
    services.makeOrganizeProgress = [](const SpaceParts &space, QWidget *parent) -> QWidget * {
        return new OrganizeProgressBar(space, parent);
    };
    services.makeOrganizeProposal = [](const SpaceParts &space, const AuditViewServices::QuotaPanelFactory &quota,
                                       QWidget *parent) -> QWidget * {
        return new OrganizeProposalView(space, quota, parent);
    };
}

} // namespace zelvo
