// The sentences the command bar composes before and while a command runs: the preview of what confirming does, the
// stronger question before opening files, the suffixes and extra lines, and the progress lines under the spinner.
// Pure: they read their arguments and the string tables only.

#include "kit/agent/agent_tool_localization.h"
#include "kit/agent/predicate_localization.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/database/calendar_day.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/imperative_action.h"
#include "kit/tools/partition_tool.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/tools/tool.h"
#include "kit/tools/tool_registry.h"
#include "kit/vocabulary/kit_localization.h"

#include <QStringList>

namespace zelvo {
namespace {

using BarTextKey = CommandAgentLocalization::Key;

// Every sentence from the command-agent table goes through here; sentences written directly as Kit
// source texts call KitLocalization instead.
QString barText(BarTextKey key, const QList<KitTextArgument> &arguments = {})
{
    return CommandAgentLocalization::format(key, arguments);
}

// The parameter records of the previews: one key each, read from the tool's parameter object; any other shape reads
// as nothing and the caller takes its fallback.
std::optional<QString> barParamString(const ToolParams &params, const char *key)
{
    // Parameters that are not a JSON object give the same empty answer as a missing key, so
    // callers need only one fallback.
    const JSONValue::Object *object = params.json.objectValue();
    if (!object)
        return std::nullopt;
    const auto found = object->find(QString::fromLatin1(key));
    if (found == object->end())
        return std::nullopt;
    // A value of another JSON type, such as the number 5 under "groupName", is treated as absent
    // and is not converted to text. Emptiness is not tested here, so an empty string is passed on
    // as a present value.
    if (const QString *text = found->second.stringValue())
        return *text;
    return std::nullopt;
}

std::optional<QString> barGroupNameParam(const ToolParams &params) { return barParamString(params, "groupName"); }
std::optional<QString> barTemplateParam(const ToolParams &params) { return barParamString(params, "template"); }

// Empty for two reasons that callers cannot tell apart: the parameter is missing or not text, or
// its text names no known dimension.
std::optional<PartitionDimension> barDimensionParam(const ToolParams &params)
{
    const std::optional<QString> raw = barParamString(params, "dimension");
    if (!raw)
        return std::nullopt;
    return PartitionTool::dimensionFromRawValue(*raw);
}

// Gives a name for every input, so a preview can be composed even when the tool's parameters lack
// a usable dimension.
QString barDimensionName(const std::optional<PartitionDimension> &dimension)
{
    if (!dimension)
        return barText(BarTextKey::DimensionUnknown);
    // There is no default label, so a compiler that checks enum switches can point here when a
    // dimension is added; the return after the switch covers a value outside the enumerators.
    switch (*dimension) {
    case PartitionDimension::Type:
        return barText(BarTextKey::DimensionFileType);
    case PartitionDimension::Ext:
        return barText(BarTextKey::DimensionExtension);
    case PartitionDimension::Mtime:
        return barText(BarTextKey::DimensionModificationDate);
    }
    return barText(BarTextKey::DimensionUnknown);
}

// Null when there is no result yet and when the result is of another kind. The pointer leads into
// the caller's optional and must not outlive it.
const CanvasMutation *barCanvas(const std::optional<SkillResult> &result)
{
    return result ? std::get_if<CanvasMutation>(&result->value) : nullptr;
}

// Opens both variant layers at once: first the result must hold a canvas mutation, then that
// mutation must hold the requested case. A null from either layer looks the same, which lets
// previewText try one case after another.
template<typename Case>
const Case *barCanvasCase(const std::optional<SkillResult> &result)
{
    const CanvasMutation *canvas = barCanvas(result);
    return canvas ? std::get_if<Case>(&canvas->value) : nullptr;
}

// Chooses between two wordings. With 3 items, 2 unchanged and 1 undetermined file it joins the
// proposal sentence (3), the stay-in-place sentence (2) and the undetermined suffix (1). With no
// items, nothing undetermined and 5 unchanged it uses the single sentence saying that all 5 stay.
// When all three counts are zero the first wording applies, with zeros in it.
QString barSlotReviewPreview(const BlockSlotProposal &proposal, const SkillResult &result)
{
    if (!proposal.items.isEmpty() || !proposal.undetermined.isEmpty() || proposal.unchangedCount < 1) {
        QString text = KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "建议将 %lld 个文件分配到「%@」的已有列。"),
                                               {qint64(proposal.items.size()), proposal.blockName});
        text += QLatin1Char(' ');
        text += KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "%lld 个文件保持原位。"),
                                        {qint64(proposal.unchangedCount)});
        if (!proposal.undetermined.isEmpty())
            text += barText(BarTextKey::AppendedUndetermined, {qint64(proposal.undetermined.size())});
        // The disclosure brings its own leading line break, or is empty, so it can be appended
        // without a separator.
        return text + CommandBarModel::slotReferenceDisclosure(result);
    }
    // The placeholders are numbered, so a translation may swap them; the argument list must still
    // keep the block name first and the count second.
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "「%1$@」中的 %2$lld 个文件都建议保持原位。"),
                                   {proposal.blockName, qint64(proposal.unchangedCount)})
        + CommandBarModel::slotReferenceDisclosure(result);
}

// The requestedAll flag changes only the wording. The number is the count of group ids in the
// change in both cases, so "all" still reports how many groups are affected.
QString barCollapsePreview(const CanvasMutation::SetGroupsCollapsed &change)
{
    const qint64 groups = change.groupIds.size();
    if (change.requestedAll)
        return barText(change.collapsed ? BarTextKey::CollapseAllGroups : BarTextKey::ExpandAllGroups, {groups});
    return barText(change.collapsed ? BarTextKey::CollapseSelectedGroups : BarTextKey::ExpandSelectedGroups, {groups});
}

// Takes its counts from the proposed split, except for the undetermined count, which the caller
// passes in because the split does not carry it.
QString barSubdividePreview(const CanvasMutation::Subdivide &split, const ToolParams &params, qint64 undeterminedCount,
                            const CommandBarModel::GroupNameResolver &resolveGroupName)
{
    // A set makes the total count distinct files: buckets {a, b} and {b, c} with d unsorted give 4
    // files, 2 buckets and 1 left over, where adding the list sizes would give 5.
    QSet<QString> files;
    for (const PartitionBucket &bucket : split.buckets)
        files.unite(QSet<QString>(bucket.fileRefIds.begin(), bucket.fileRefIds.end()));
    const QSet<QString> left(split.unsorted.begin(), split.unsorted.end());
    files.unite(left);
    const QString dimension = barDimensionName(barDimensionParam(params));
    // The resolver may be unset, and a resolved name may be empty; both lead to the sentence
    // without a name, so no empty quotation appears.
    const std::optional<QString> name = resolveGroupName ? resolveGroupName(split.parentGroupId) : std::nullopt;
    QString text = name && !name->isEmpty()
        ? barText(BarTextKey::SubdivideConfirmation, {*name, qint64(files.size()), dimension,
                                                      qint64(split.buckets.size()), qint64(left.size())})
        : barText(BarTextKey::SubdivideConfirmationUnnamed,
                  {qint64(files.size()), dimension, qint64(split.buckets.size()), qint64(left.size())});
    if (undeterminedCount >= 1)
        text += barText(BarTextKey::SubdivideUndeterminedSuffix, {undeterminedCount});
    return text;
}

// Unlike the subdivide preview, this one adds up list sizes: assignments of 4 and 3 files read as
// 7 files in 2 assignments, and an id listed in both would be counted twice.
QString barSlotPartitionPreview(const CanvasMutation::AssignSlots &assign,
                                const CommandBarModel::GroupNameResolver &resolveGroupName)
{
    qint64 assigned = 0;
    for (const SlotAssignment &assignment : assign.assignments)
        assigned += assignment.fileRefIds.size();
    const std::optional<QString> name = resolveGroupName ? resolveGroupName(assign.blockId) : std::nullopt;
    // The sentence has a single form with a slot for the name, so an unresolved or empty name is
    // replaced by a generic block label here.
    const QString blockName = name && !name->isEmpty() ? *name : barText(BarTextKey::SlotPartitionUnnamedBlock);
    QString text = barText(BarTextKey::SlotPartitionConfirmation,
                           {blockName, assigned, qint64(assign.assignments.size()), assign.unmatchedCount});
    // This count comes from the assignment itself, not from the undetermined count that
    // previewText receives.
    if (!assign.undetermined.isEmpty())
        text += barText(BarTextKey::AppendedUndetermined, {qint64(assign.undetermined.size())});
    return text;
}

// The last resort of actionPhrase: names the tool and nothing about its effect. An id that the
// built-in registry does not know is shown as it is.
QString barFallbackPhrase(const QString &toolId)
{
    QString name = toolId;
    // The shared pointer is scoped to the if statement, which keeps the tool alive while its
    // metadata is read.
    if (const std::shared_ptr<const Tool> tool = ToolRegistry::builtins().tool(toolId))
        name = AgentToolLocalization::presentationDisplayName(tool->metadata().id, tool->metadata().displayName);
    return barText(BarTextKey::FallbackAction, {name});
}

// The phrase names one destination, taken from the first assignment; further assignments do not
// show in it.
QString barMoveToSlotPhrase(const CanvasMutation::AssignSlots &assign,
                            const CommandBarModel::StageNameResolver &resolveStageName)
{
    // An empty assignment list and a first assignment without a stage both come out as no stage,
    // which reads as moving to the unsorted area.
    const std::optional<QString> stage =
        assign.assignments.isEmpty() ? std::nullopt : assign.assignments.first().stage;
    if (!stage)
        return barText(BarTextKey::MoveToUnsortedAction);
    // The date reading is tried before the resolver, so a stage whose raw value parses as a
    // calendar day is shown as a localized date and the resolver is not asked.
    if (const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*stage))
        return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "安排到 %@"),
                                       {CalendarTitles::localizedTitle(*day, QStringLiteral("yMMMd"))});
    // When no resolver is set, or it does not know the stage, the raw stage value stands in for
    // the name.
    const std::optional<QString> name = resolveStageName ? resolveStageName(assign.blockId, *stage) : std::nullopt;
    return barText(BarTextKey::MoveToSlotAction, {name.value_or(*stage)});
}

// Serves both rename tools: a template text selects the template wording, its absence the smart
// wording. Without a plan only the base phrase is possible; with one, the counts are added, and
// the skipped count is mentioned only above zero. For example, 8 entries and 2 skipped with a
// template use RenameTemplateAction, while 8 and 0 use RenameTemplateActionWithoutSkipped.
QString barRenamePhrase(const std::optional<QString> &templateText, const std::optional<SkillResult> &result)
{
    const PlanProposal *plan = result ? std::get_if<PlanProposal>(&result->value) : nullptr;
    if (!plan) {
        return templateText ? barText(BarTextKey::RenameTemplateBase, {*templateText})
                            : barText(BarTextKey::RenameSmartBase);
    }
    // The plan must hold the Rename case, since std::get throws std::bad_variant_access for
    // another one. actionPhrase comes here only for the two rename tool ids.
    const RenameProposal &proposal = std::get<PlanProposal::Rename>(plan->value).proposal;
    const qint64 entries = proposal.entries.size();
    const qint64 skipped = proposal.skipped.size();
    if (templateText) {
        return skipped > 0 ? barText(BarTextKey::RenameTemplateAction, {*templateText, entries, skipped})
                           : barText(BarTextKey::RenameTemplateActionWithoutSkipped, {*templateText, entries});
    }
    return skipped > 0 ? barText(BarTextKey::RenameSmartActionWithSkipped, {entries, skipped})
                       : barText(BarTextKey::RenameSmartAction, {entries});
}

// The one place that decides what counts as opening files; isFileOpen, needsOpenConfirmation and
// bulkOpenConfirmation all rely on it. File actions with another verb give null, and the pointer
// leads into the result passed in.
const ImperativeAction::FileAction *barFileOpen(const SkillResult &result)
{
    const auto *action = std::get_if<ImperativeAction>(&result.value);
    const auto *fileAction = action ? std::get_if<ImperativeAction::FileAction>(&action->value) : nullptr;
    return fileAction && fileAction->action == FileActionVerb::Open ? fileAction : nullptr;
}

} // namespace

bool isFileOpen(const SkillResult &result) { return barFileOpen(result) != nullptr; }

// Two independent reasons to ask: too many files, or a file that would run. The count comes first
// because it needs no look at the single files.
bool needsOpenConfirmation(const SkillResult &result, const CommandBarModel::RunnableFileTest &opensRunnableFile)
{
    const ImperativeAction::FileAction *open = barFileOpen(result);
    if (!open)
        return false;
    // The comparison is strict, so a list exactly as long as the threshold does not ask for this
    // reason and goes on to the test of each file.
    if (open->orderedFileRefIds.size() > CommandBarModel::bulkOpenThreshold)
        return true;
    // Opening a program, a script or a desktop entry runs it: never on the model's word alone.
    if (!opensRunnableFile)
        return false;
    // One runnable file is enough, and the search stops there. An empty list ends with no
    // question.
    for (const QString &id : open->orderedFileRefIds) {
        if (opensRunnableFile(id))
            return true;
    }
    return false;
}

// Tries the cases from specific to general. A canvas result with its own sentence returns early
// and leaves hitCount unused; the rest fall through to the generic sentence, including previews
// made before there is a result.
QString CommandBarModel::previewText(const RouterDecision &decision, const ScopeSpec &scope, const ToolParams &params,
                                     qint64 hitCount, qint64 undeterminedCount,
                                     const std::optional<SkillResult> &result,
                                     const GroupNameResolver &resolveGroupName,
                                     const StageNameResolver &resolveStageName)
{
    // The result's own sentences first, whatever tool produced it.
    if (const auto *review = barCanvasCase<CanvasMutation::ReviewSlots>(result))
        return barSlotReviewPreview(review->proposal, *result);
    if (const auto *stow = barCanvasCase<CanvasMutation::SetGroupStow>(result))
        return barText(stow->direction == GroupStowDirection::StowAll ? BarTextKey::StowAll
                                                                       : BarTextKey::RestoreGroupPositions);
    if (const auto *collapse = barCanvasCase<CanvasMutation::SetGroupsCollapsed>(result))
        return barCollapsePreview(*collapse);
    if (const auto *split = barCanvasCase<CanvasMutation::Subdivide>(result))
        return barSubdividePreview(*split, params, undeterminedCount, resolveGroupName);
    const RouterDecision::Invoke *invoke = decision.invokeValue();
    // The tool id is checked as well because move-to-slot also yields AssignSlots. That tool goes
    // on to the generic sentence, where actionPhrase words its destination.
    if (const auto *assign = barCanvasCase<CanvasMutation::AssignSlots>(result);
        assign && invoke && invoke->toolId == QLatin1String("slot-partition"))
        return barSlotPartitionPreview(*assign, resolveGroupName);

    // The generic sentence: scope, hits and the action.
    const QString description = localizedDescription(scope);
    // Empty when the decision invokes no tool; the scope and hit count are then still composed
    // around an empty action.
    const QString action = actionPhrase(decision, params, result, resolveStageName);
    if (undeterminedCount < 1)
        return barText(BarTextKey::ScopePreview, {description, hitCount, action});
    // The undetermined count stands before the action in the argument list, so the action is the
    // fourth argument here and the third in the sentence above.
    return barText(BarTextKey::ScopePreviewWithUndetermined, {description, hitCount, undeterminedCount, action});
}

// Each branch returns only when it has what its phrase needs. Otherwise control leaves the chain
// for the fallback at the end, for example for group-into without a group name or partition with
// an unknown dimension.
QString CommandBarModel::actionPhrase(const RouterDecision &decision, const ToolParams &params,
                                      const std::optional<SkillResult> &result,
                                      const StageNameResolver &resolveStageName)
{
    const RouterDecision::Invoke *invoke = decision.invokeValue();
    if (!invoke)
        return QString();
    const QString &toolId = invoke->toolId;
    if (toolId == QLatin1String("group-into")) {
        if (const std::optional<QString> name = barGroupNameParam(params))
            return barText(BarTextKey::GroupIntoAction, {*name});
    } else if (toolId == QLatin1String("move-to-slot")) {
        // Without an assignment in the result the destination is not known yet, so the fallback
        // names the tool instead.
        if (const auto *assign = barCanvasCase<CanvasMutation::AssignSlots>(result))
            return barMoveToSlotPhrase(*assign, resolveStageName);
    } else if (toolId == QLatin1String("partition")) {
        if (const std::optional<PartitionDimension> dimension = barDimensionParam(params)) {
            const QString name = barDimensionName(dimension);
            const auto *partition = barCanvasCase<CanvasMutation::Partition>(result);
            // Before a result exists only the dimension can be named; the bucket count has to wait
            // for the partition itself.
            if (!partition)
                return barText(BarTextKey::PartitionBaseAction, {name});
            // With 3 buckets and 2 unsorted files the phrase gives the dimension and 3, then the
            // suffix with 2; with nothing unsorted the suffix is left out.
            QString text = barText(BarTextKey::PartitionAction, {name, qint64(partition->buckets.size())});
            if (!partition->unsorted.isEmpty())
                text += barText(BarTextKey::PartitionUnsortedSuffix, {qint64(partition->unsorted.size())});
            return text;
        }
    } else if (toolId == QLatin1String("template-rename")) {
        // A missing template parameter arrives as empty, and the phrase then reads like that of a
        // smart rename.
        return barRenamePhrase(barTemplateParam(params), result);
    } else if (toolId == QLatin1String("smart-rename")) {
        return barRenamePhrase(std::nullopt, result);
    }
    return barFallbackPhrase(toolId);
}

// Empty means that no extra question is needed, so the caller can tell "do not ask" from a text to
// show.
std::optional<QString> CommandBarModel::bulkOpenConfirmation(const Produced &produced, const ScopeSpec &scope,
                                                             const RunnableFileTest &opensRunnableFile)
{
    if (!needsOpenConfirmation(produced.result, opensRunnableFile))
        return std::nullopt;
    // Not null here: needsOpenConfirmation returns true only after barFileOpen has found an open
    // action in the same result.
    const ImperativeAction::FileAction *open = barFileOpen(produced.result);
    // Three separate numbers follow the scope description: the files in scope, the files that
    // would be opened and the undetermined ones. The first two can differ.
    return barText(BarTextKey::BulkOpenConfirmation,
                   {localizedDescription(scope), qint64(produced.scope.size()), qint64(open->orderedFileRefIds.size()),
                    qint64(produced.undetermined.size())});
}

// Zero and negative counts leave the text untouched, so callers can pass a count without testing
// it first.
QString CommandBarModel::appendingUndetermined(const QString &text, qint64 count)
{
    if (count < 1)
        return text;
    return text + barText(BarTextKey::AppendedUndetermined, {count});
}

// Lists the steps in trace order and keeps repeats: search, read, read gives the count 3 and
// "search → read → read".
std::optional<QString> CommandBarModel::traceSummaryLine(const QList<AgentStep> &trace)
{
    if (trace.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const AgentStep &step : trace)
        names.append(step.displayName);
    return barText(BarTextKey::TraceSummary, {qint64(trace.size()), names.join(QStringLiteral(" → "))});
}

QString CommandBarModel::disclosureLine(qint64 count) { return barText(BarTextKey::Disclosure, {count}); }

// Empty unless the result is a slot review with at least one reference file. The line break comes
// first so that callers can append it to a finished sentence, as both barSlotReviewPreview and
// offerState do.
QString CommandBarModel::slotReferenceDisclosure(const SkillResult &result)
{
    const auto *canvas = std::get_if<CanvasMutation>(&result.value);
    const auto *review = canvas ? std::get_if<CanvasMutation::ReviewSlots>(&canvas->value) : nullptr;
    if (!review || review->proposal.referenceCount < 1)
        return QString();
    return QLatin1Char('\n')
        + KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "将参考「%@」中已归列的 %lld 个示例文件；示例保持原位。"),
                                  {review->proposal.blockName, qint64(review->proposal.referenceCount)});
}

// The step index is printed as it stands, next to readStepBudget as the total. A disclosed count
// below 1 selects the wording that leaves disclosure out.
QString CommandBarModel::stepProgressLine(const AgentStep &step, qint64 disclosedCount)
{
    if (disclosedCount < 1)
        return barText(BarTextKey::ProgressWithoutDisclosure,
                       {step.displayName, qint64(step.index), qint64(readStepBudget)});
    return barText(BarTextKey::ProgressWithDisclosure,
                   {step.displayName, qint64(step.index), qint64(readStepBudget), disclosedCount});
}

// Any progress other than Analyzing reads as generating, which is the only wording that uses the
// block name.
QString CommandBarModel::slotProgressLine(const SlotProposalProgress &progress, const QString &blockName)
{
    // The text shows the second argument first: total 12 and done 5 are passed as {12, 5} and read
    // "5/12". Swapping the arguments to match the visible order would turn the fraction around.
    if (const auto *analyzing = std::get_if<SlotProposalProgress::Analyzing>(&progress.value))
        return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "正在分析 %2$lld/%1$lld 个文件…"),
                                       {qint64(analyzing->total), qint64(analyzing->done)});
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "正在为「%@」生成分槽建议…"), {blockName});
}

} // namespace zelvo
