#pragma once

#include "kit/agent/command_scope.h"
#include "kit/agent/file_facts.h"
#include "kit/agent/router_decision.h"
#include "kit/agent/tool_params.h"
#include "kit/command_bar/produced.h"
#include "kit/command_bar/resolve_context.h"
#include "kit/tools/command_error.h"
#include "kit/tools/tool_metadata.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class ToolRegistry;

/// Turns one decision of the agent into a vetted, executed tool result: finds the tool, refuses decisions that break
/// its scope and block-target rules, resolves the scope to files, freezes the facts and the tool context and runs
/// the tool. It applies nothing. It holds only the registry, which must outlive it; copies are cheap and calls keep
/// no state, so one pipeline serves any number of commands at once.
class CommandPipeline final
{
public:
    /// The files a scope selects in one space.
    struct ResolvedScope
    {
        QSet<QString> ids;
        /// Files a predicate scope cannot judge yet; always empty for the selection and the whole space.
        QSet<QString> undetermined;

        friend bool operator==(const ResolvedScope &, const ResolvedScope &) = default;
    };

    explicit CommandPipeline(const ToolRegistry &registry);
    /// The pipeline of the built-in tools.
    CommandPipeline();

    const ToolRegistry &registry() const { return *m_registry; }

    /// Refusals are `CommandError`s, raised before any tool runs, in the order of the checks; a tool's parameter
    /// decoding failure becomes `invalidParams` without a reason; every other error of the tool passes unchanged. An
    /// unsupported decision is no error: it comes back as its reason in a message.
    QCoro::Task<Produced> produce(RouterDecision decision, ResolveContext context) const;

    static ResolvedScope resolve(const ScopeSpec &scope, const ResolveContext &context);

    /// The block-target refusal of a decision, or none. `metadata` defaults to that of the built-in tool of this id;
    /// an id no built-in tool has yields none.
    static std::optional<CommandError> blockTargetViolation(const QString &toolId, const ToolParams &params,
                                                            const ResolveContext &context,
                                                            const ToolMetadata *metadata = nullptr);

    /// For a "smart-organize" aimed at a flow block: up to three files already in each of its stages (smallest ids
    /// first), stage after stage. Empty otherwise.
    static QList<FileFacts> blockReferences(const QString &toolId, const ToolParams &params,
                                            const ResolveContext &context);

private:
    const ToolRegistry *m_registry;
};

} // namespace zelvo
