/*
 * Takes a routed decision through checks, scope resolution and a tool run, and packs what the tool
 * returns with the files it concerned. produce drives the sequence: it finds the tool, compares
 * the scope with the tool's metadata, asks blockTargetViolation, and then gives resolve and
 * blockReferences the same ResolveContext, so files, facts and references come from one state of
 * the space. The helpers above it build the facts and the tool context and shape the package. The
 * static methods need no pipeline object; without metadata, blockTargetViolation falls back on the
 * built-in registry.
 */
#include "kit/command_bar/command_pipeline.h"

#include "kit/agent/predicate_engine.h"
#include "kit/agent/strict_json_error.h"
#include "kit/agent/tool_scope_origin.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/tool.h"
#include "kit/tools/tool_context.h"
#include "kit/tools/tool_registry.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

namespace zelvo {

namespace {

// Both ids are compared verbatim with the decision's tool id. A tool renamed only in the registry
// would silently lose the special handling below.
const QString kPipelineSmartOrganizeId = QStringLiteral("smart-organize");
const QString kPipelineSlotPartitionId = QStringLiteral("slot-partition");

/// The string "groupId" of an object parameter set, or none.
std::optional<QString> pipelineGroupId(const ToolParams &params)
{
    // Parameters that are no object, lack the key or hold a non-string there all count as naming
    // no group; no error is raised here.
    const JSONValue::Object *object = params.json.objectValue();
    if (!object)
        return std::nullopt;
    const auto found = object->find(QStringLiteral("groupId"));
    if (found == object->end() || !found->second.stringValue())
        return std::nullopt;
    return *found->second.stringValue();
}

// A file without an entry in one of the maps gets an empty optional, which keeps "nothing known"
// distinct from an entry with empty values.
FileFacts pipelineFactsOf(const FileRefRecord &record, const ResolveContext &context)
{
    std::optional<UnderstandingFacts> understanding;
    if (const auto found = context.understandings.constFind(record.id); found != context.understandings.cend())
        understanding = *found;
    std::optional<SlotFacts> slot;
    if (const auto found = context.slots.constFind(record.id); found != context.slots.cend())
        slot = *found;
    return FileFacts::of(record, std::move(understanding), std::move(slot));
}

// Whatever is neither the selection nor the whole space counts as a predicate. resolve makes the
// same assumption and would throw on another alternative, so a new kind of scope needs a branch in
// both.
ToolScopeOrigin pipelineScopeOrigin(const ScopeSpec &scope)
{
    if (std::holds_alternative<ScopeSpec::CurrentSelection>(scope.value))
        return ToolScopeOrigin::CurrentSelection;
    if (std::holds_alternative<ScopeSpec::WholeSpace>(scope.value))
        return ToolScopeOrigin::WholeSpace;
    return ToolScopeOrigin::Predicate;
}

// Keeps the references apart from the facts: facts describe the files in scope, while references
// are files already placed in the target block, which may lie outside the scope.
ToolContext pipelineToolContext(ResolveContext &context, QList<FileFacts> facts, ToolScopeOrigin origin,
                                QList<FileFacts> references)
{
    ToolContext tool;
    tool.facts = std::move(facts);
    tool.spaceName = context.spaceName;
    tool.provider = context.provider;
    tool.groupMembers = context.groupMembers;
    tool.groupCollapsed = context.groupCollapsed;
    tool.scopeOrigin = origin;
    tool.languageAnchor = context.languageAnchor;
    tool.calendarBlockIds = context.calendarBlockIds;
    tool.blockStages = context.blockStages;
    tool.slots = context.slots;
    tool.now = context.now;
    tool.decisionRouter = context.decisionRouter;
    tool.blockNames = context.blockNames;
    tool.blockNotes = context.blockNotes;
    tool.cardGroups = context.cardGroups;
    tool.blockReferenceFacts = std::move(references);
    tool.slotProgress = context.slotProgress;
    return tool;
}

/// Packs a tool's result: slot suggestions act on their items (under a predicate scope with the files it could
/// not judge added), a rule-based slot partition reports its own undecided files, everything else the scope.
Produced pipelinePack(SkillResult result, const CommandPipeline::ResolvedScope &resolved, const ScopeSpec &scope,
                      const QString &toolId, Effect effect, RouterDecision decision)
{
    Produced produced;
    produced.scope = resolved.ids;
    produced.undetermined = resolved.undetermined;
    produced.effect = effect;
    if (auto *mutation = std::get_if<CanvasMutation>(&result.value)) {
        if (auto *review = std::get_if<CanvasMutation::ReviewSlots>(&mutation->value)) {
            // Has to happen before the undetermined set is rebuilt from the proposal below;
            // otherwise the files the predicate could not judge would drop out of the package.
            if (std::holds_alternative<FilePredicate>(scope.value))
                review->proposal = review->proposal.includingUndetermined(resolved.undetermined);
            // The scope shrinks from the files asked about to those the proposal has items for:
            // with ten files in scope and items for six of them, the package names six.
            produced.scope.clear();
            for (const BlockSlotProposal::Item &item : std::as_const(review->proposal.items))
                produced.scope.insert(item.fileRefId);
            produced.undetermined = QSet<QString>(review->proposal.undetermined.cbegin(),
                                                  review->proposal.undetermined.cend());
            produced.effect = Effect::Canvas;
        } else if (const auto *assign = std::get_if<CanvasMutation::AssignSlots>(&mutation->value);
                   assign && toolId == kPipelineSlotPartitionId) {
            // Replaces the scope's undetermined files instead of adding to them. Another tool that
            // returns AssignSlots keeps the scope's set.
            produced.undetermined = QSet<QString>(assign->undetermined.cbegin(), assign->undetermined.cend());
        }
    }
    // The pointers above lead into result, so the move waits until nothing reads through them any
    // more. The extended proposal travels along with it.
    produced.result = std::move(result);
    produced.decision = std::move(decision);
    return produced;
}

} // namespace

CommandPipeline::CommandPipeline(const ToolRegistry &registry) : m_registry(&registry) {}

CommandPipeline::CommandPipeline() : CommandPipeline(ToolRegistry::builtins()) {}

// Both parameters are taken by value so that they live in the coroutine's frame; references to a
// caller's objects could dangle while the tool's run is suspended.
QCoro::Task<Produced> CommandPipeline::produce(RouterDecision decision, ResolveContext context) const
{
    // 1. An unsupported decision is answered with its reason; nothing runs.
    if (const RouterDecision::Unsupported *unsupported = decision.unsupportedValue()) {
        // The file sets are left at their defaults, because no scope is resolved for a decision
        // that runs nothing.
        Produced produced;
        produced.result = SkillResult::message(unsupported->reason);
        produced.effect = Effect::Message;
        produced.decision = decision;
        co_return produced;
    }
    // A copy, not a pointer into decision: the last statement moves decision away while it still
    // passes the scope and tool id from here.
    const RouterDecision::Invoke invoke = *decision.invokeValue();

    // 2.-5. The tool, then the refusals in their fixed order.
    const std::shared_ptr<const Tool> tool = m_registry->tool(invoke.toolId);
    if (!tool)
        throw CommandError::unknownTool(invoke.toolId);
    const ToolMetadata metadata = tool->metadata();
    if (metadata.wholeSpaceOnly && !std::holds_alternative<ScopeSpec::WholeSpace>(invoke.scope.value))
        throw CommandError::scopeUnsupported(invoke.toolId);
    // Such a tool accepts another scope only while nothing is selected. With three files selected,
    // a predicate is refused even if it would hit exactly those three.
    if (metadata.requiresCurrentSelectionWhenAvailable && !context.selection.isEmpty()
        && !std::holds_alternative<ScopeSpec::CurrentSelection>(invoke.scope.value))
        throw CommandError::currentSelectionRequired(invoke.toolId);
    // Passing the metadata makes the rule use the flags of this registry's tool, not those of a
    // built-in tool with the same id.
    if (std::optional<CommandError> violation = blockTargetViolation(invoke.toolId, invoke.params, context, &metadata))
        throw std::move(*violation);

    // 6.-9. The files, their facts, the block references and the frozen context.
    const ResolvedScope resolved = resolve(invoke.scope, context);
    // Walking the records instead of the id set gives the facts the records' order, which a QSet
    // does not have. A selected id without a record gets no facts, yet stays in the ids handed to
    // the tool.
    QList<FileFacts> facts;
    for (const FileRefRecord &record : std::as_const(context.records)) {
        if (resolved.ids.contains(record.id))
            facts.append(pipelineFactsOf(record, context));
    }
    QList<FileFacts> references = blockReferences(invoke.toolId, invoke.params, context);
    ToolContext toolContext =
        pipelineToolContext(context, std::move(facts), pipelineScopeOrigin(invoke.scope), std::move(references));

    // 10. The run; only a decoding failure of the parameters is translated.
    std::optional<SkillResult> result;
    try {
        result = co_await tool->run(resolved.ids, invoke.params, std::move(toolContext));
    } catch (const StrictJsonError &) {
        throw CommandError::invalidParams(invoke.toolId);
    }

    // 11. The package.
    co_return pipelinePack(std::move(*result), resolved, invoke.scope, invoke.toolId, metadata.effect,
                           std::move(decision));
}

CommandPipeline::ResolvedScope CommandPipeline::resolve(const ScopeSpec &scope, const ResolveContext &context)
{
    ResolvedScope resolved;
    if (std::holds_alternative<ScopeSpec::WholeSpace>(scope.value)) {
        resolved.ids.reserve(context.records.size());
        for (const FileRefRecord &record : context.records)
            resolved.ids.insert(record.id);
    } else if (std::holds_alternative<ScopeSpec::CurrentSelection>(scope.value)) {
        // The selection is taken as it is, without a check that its ids still have records.
        resolved.ids = context.selection;
    } else {
        const PredicateEngine::EvalResult result =
            PredicateEngine::eval(std::get<FilePredicate>(scope.value), context.records, context.understandings,
                                  context.slots, context.placements, context.now);
        // The tool later runs on the hits alone; the undetermined files only reach the package.
        resolved.ids = result.hits;
        resolved.undetermined = result.undetermined;
    }
    return resolved;
}

// Evidence is weighed from strong to weak: the name in the user's words, then the selected block,
// then the number of blocks. With "Inbox" selected and "Trips" as the target, "move these to
// trips" passes by name, while "sort these" is refused as a mismatch.
std::optional<CommandError> CommandPipeline::blockTargetViolation(const QString &toolId, const ToolParams &params,
                                                                  const ResolveContext &context,
                                                                  const ToolMetadata *metadata)
{
    // 1. The tool's flags.
    std::shared_ptr<const Tool> builtin;
    if (!metadata) {
        builtin = ToolRegistry::builtins().tool(toolId);
        if (!builtin)
            return std::nullopt;
        // The pointer leads into the tool, so builtin is declared outside this branch to keep the
        // tool alive for the reads below.
        metadata = &builtin->metadata();
    }
    // 2.-3. Which decisions the rule covers: block-targeted tools, and a smart organize aimed at a block.
    const std::optional<QString> groupId = pipelineGroupId(params);
    // Either map is enough, so a block that has stages but no name entry is still recognized.
    const bool namesBlock =
        groupId && (context.blockNames.contains(*groupId) || context.blockStages.contains(*groupId));
    const bool covered = metadata->blockTargeted || (toolId == kPipelineSmartOrganizeId && namesBlock);
    // Without a group id there is no target to check, and without an utterance there are no words
    // to check it against; both cases pass.
    if (!covered || !groupId || context.utterance.isEmpty())
        return std::nullopt;
    // 4. The user named the block the decision aims at. Only that block's name counts: the name of some other block
    // (a short one such as "A" is inside most instructions) says nothing about where the decision goes.
    const QString targetName = context.blockNames.value(*groupId);
    // The emptiness test is essential: every string contains the empty string, so a block without
    // a name would otherwise pass as named by the user.
    if (!targetName.isEmpty() && context.utterance.contains(targetName, Qt::CaseInsensitive))
        return std::nullopt;
    // 5. The selected block must be the target.
    if (context.selectedBlockId) {
        if (*context.selectedBlockId == *groupId)
            return std::nullopt;
        const QString selectedName = context.blockNames.value(*context.selectedBlockId);
        // A selected block without a name is reported by its id, so the refusal still says which
        // block is meant.
        return CommandError::blockTargetMismatch(toolId,
                                                 selectedName.isEmpty() ? *context.selectedBlockId : selectedName);
    }
    // 6. No selected block: with several blocks the target is a guess.
    if (context.blockNames.size() > 1)
        return CommandError::blockTargetAmbiguous(toolId);
    // With at most one entry in blockNames there is no second named block to confuse the target
    // with. Blocks known only by their stages do not count here.
    return std::nullopt;
}

QList<FileFacts> CommandPipeline::blockReferences(const QString &toolId, const ToolParams &params,
                                                  const ResolveContext &context)
{
    QList<FileFacts> references;
    if (toolId != kPipelineSmartOrganizeId)
        return references;
    const std::optional<QString> blockId = pipelineGroupId(params);
    if (!blockId)
        return references;
    const auto stages = context.blockStages.constFind(*blockId);
    if (stages == context.blockStages.cend())
        return references;
    constexpr qsizetype perStage = 3;
    for (const BlockConfig::Stage &stage : *stages) {
        QList<const FileRefRecord *> inStage;
        for (const FileRefRecord &record : context.records) {
            // Both ids have to match, since a stage id alone does not say which block the file is
            // in.
            const auto slot = context.slots.constFind(record.id);
            if (slot != context.slots.cend() && slot->blockId == *blockId && slot->stage == stage.id)
                inStage.append(&record);
        }
        // Ordering by id makes the choice independent of the records' order: files d, b, a and c
        // in one stage yield a, b and c.
        std::stable_sort(inStage.begin(), inStage.end(),
                         [](const FileRefRecord *a, const FileRefRecord *b) { return a->id < b->id; });
        for (qsizetype i = 0; i < std::min(perStage, inStage.size()); ++i)
            references.append(pipelineFactsOf(*inStage.at(i), context));
    }
    return references;
}

} // namespace zelvo
