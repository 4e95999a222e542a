/*
 * Routes a rename decision to the skill its tool id names and returns that skill's proposal. The
 * template branch answers directly from the items, while the smart branch packs the context into a
 * request and blocks the calling thread until the task ends.
 */
#include "kit/coordinator/renaming/rename_proposal_producer.h"

#include "kit/base/task_wait.h"
#include "kit/skills/rename_context.h"
#include "kit/skills/smart_rename_skill.h"
#include "kit/skills/template_rename_skill.h"

namespace zelvo {

RenameProposal RenameProposalProducer::produce(const Decision &decision, const Context &context, std::stop_token stop)
{
    if (decision.toolId == templateToolId)
        return TemplateRenameSkill::proposal(decision.templateText, context.items, context.languageAnchor);
    if (decision.toolId == smartToolId) {
        // The context is const, so its values are copied into a request that can be moved into the
        // task.
        RenameContext request;
        request.spaceName = context.spaceName;
        request.items = context.items;
        request.provider = context.provider;
        request.languageAnchor = context.languageAnchor;
        // The provider's transfer lives in this thread's event loop; only the parsed proposal leaves it.
        return waitForTask(SmartRenameSkill::rename(std::move(request), std::move(stop)));
    }
    // The assertion stops a debug build; where assertions are compiled out, control goes on to the
    // empty proposal.
    Q_ASSERT_X(false, "RenameProposalProducer::produce", "unknown rename tool");
    return {};
}

} // namespace zelvo
