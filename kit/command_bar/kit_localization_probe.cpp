/*
 * Renders a fixed set of user-visible texts from literal samples and returns them under literal
 * keys, without running a command or an agent. snapshot first takes the text and predicate
 * contexts, then prepares fragments such as scope descriptions and tool names, and finally inserts
 * them into whole sentences. Many entries come in pairs ending in "one" and "other", which show a
 * text with a singular and a plural count. Several calls get no context from here, so the contexts
 * taken at the start do not govern the whole map.
 */
#include "kit/command_bar/kit_localization_probe.h"

#include "kit/agent/agent_step.h"
#include "kit/agent/agent_tool_localization.h"
#include "kit/agent/agent_trace_localization.h"
#include "kit/agent/command_scope.h"
#include "kit/agent/file_predicate.h"
#include "kit/agent/predicate_localization.h"
#include "kit/agent/read_tool.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_feedback_localization.h"
#include "kit/tools/count_tool.h"
#include "kit/understanding/understanding_error_presentation.h"
#include "kit/vocabulary/ai_status_localization.h"

#include <QList>

namespace zelvo {

namespace {

using ProbeAgentKey = CommandAgentLocalization::Key;
using ProbeFeedbackKey = CommandFeedbackLocalization::Key;

const QString kProbeListGroups = QStringLiteral("list_groups");
const QString kProbeQueryCards = QStringLiteral("query_cards");

/// A read tool's name as a trace step shows it: the table's text, else its own, else its id.
QString probeReadToolName(const QString &id)
{
    const ReadTool *tool = ReadToolRegistry::builtins().tool(id);
    if (!tool)
        return id;
    return AgentToolLocalization::presentationDisplayName(id, tool->metadata().displayName);
}

// Builds a step by hand from literal parameters and results, so that trace texts can be rendered
// without an agent having run.
AgentStep probeStep(int index, const QString &toolId, const QString &displayName, const QString &params,
                    const QString &result)
{
    AgentStep step;
    step.index = index;
    step.toolId = toolId;
    step.displayName = displayName;
    step.paramsJSON = params;
    step.resultText = result;
    return step;
}

} // namespace

QMap<QString, QString> KitLocalizationProbe::snapshot()
{
    // Shared by the formatting lambdas below, so the sentences they build and the fragments nested
    // in them use one locale.
    const KitTextContext text = KitTextContext::current();
    const PredicateLocalization::Context predicates = PredicateLocalization::Context::current();
    // This description and the next serve as arguments of later sentences, which therefore show a
    // localized scope inside localized text.
    const QString selection = localizedDescription(ScopeSpec::currentSelection(), predicates);
    const QString projectA = localizedDescription(
        FilePredicate::leaf(Criterion::contains(Criterion::Field::Purpose, QStringLiteral("Project A"))), predicates);
    const QString fileType = CommandAgentLocalization::localized(ProbeAgentKey::DimensionFileType, text);
    const QString listGroupsName = probeReadToolName(kProbeListGroups);
    const QString queryCardsName = probeReadToolName(kProbeQueryCards);
    // Wraps the day count in a complete predicate, so the text comes out the way a scope with that
    // condition is described.
    const auto daysDescription = [&](qint64 days) {
        return localizedDescription(FilePredicate::leaf(Criterion::mtime(DateMatch::Op::InLastDays, days)),
                                    predicates);
    };
    const auto agentText = [&](ProbeAgentKey key, const QList<KitTextArgument> &arguments) {
        return CommandAgentLocalization::format(key, arguments, text);
    };
    // Suits only texts with a single count, which also chooses the plural form where the catalogs
    // have one. Calling it with 1 and 2 gives the two entries of a pair.
    const auto feedbackText = [&](ProbeFeedbackKey key, qint64 count) {
        return CommandFeedbackLocalization::format(key, {count}, text);
    };

    // Sorted by key, so the order of the insertions does not show in the result. A repeated key
    // would silently replace the earlier text.
    QMap<QString, QString> values;
    // The two entries differ in scope as well as in counts: the selection with 1, 1 and 0 here, a
    // purpose predicate with 10, 8 and 2 below. A zero and a non-zero last count are thus both
    // covered.
    values.insert(QStringLiteral("kit.command.bulkOpen.one"),
                  agentText(ProbeAgentKey::BulkOpenConfirmation, {selection, qint64(1), qint64(1), qint64(0)}));
    values.insert(QStringLiteral("kit.command.bulkOpen.other"),
                  agentText(ProbeAgentKey::BulkOpenConfirmation, {projectA, qint64(10), qint64(8), qint64(2)}));
    // The action is formatted first and enters the outer sentence as finished text.
    values.insert(QStringLiteral("kit.command.preview"),
                  agentText(ProbeAgentKey::ScopePreviewWithUndetermined,
                            {selection, qint64(1), qint64(2),
                             agentText(ProbeAgentKey::GroupIntoAction, {QStringLiteral("Client / A")})}));
    values.insert(QStringLiteral("kit.command.subdivide"),
                  agentText(ProbeAgentKey::SubdivideConfirmation,
                            {QStringLiteral("Trip Photos"), qint64(4), fileType, qint64(3), qint64(2)}));
    // The unnamed case has a key of its own instead of an empty name, so its arguments start with
    // the count: four values where the named text takes five.
    values.insert(QStringLiteral("kit.command.subdivide.unnamed"),
                  agentText(ProbeAgentKey::SubdivideConfirmationUnnamed, {qint64(1), fileType, qint64(1), qint64(0)}));
    values.insert(QStringLiteral("kit.command.subdivide.undetermined.one"),
                  agentText(ProbeAgentKey::SubdivideUndeterminedSuffix, {qint64(1)}));
    values.insert(QStringLiteral("kit.command.subdivide.undetermined.other"),
                  agentText(ProbeAgentKey::SubdivideUndeterminedSuffix, {qint64(3)}));

    // The result texts are recognizable markers, so a search for them tells whether a trace
    // message repeats raw tool output.
    const AgentStep first = probeStep(1, kProbeListGroups, listGroupsName, QStringLiteral("{}"),
                                      QStringLiteral("PROTOCOL_RESULT_USER_RAW"));
    const AgentStep second = probeStep(2, kProbeQueryCards, queryCardsName, QStringLiteral("{\"limit\":0}"),
                                       QStringLiteral("SECOND_PROTOCOL_RESULT_USER_RAW"));
    // The same first step goes into both messages; what sets the second apart is the added step.
    values.insert(QStringLiteral("kit.agent.trace.one"), AgentTraceLocalization::exhaustedMessage({first}));
    values.insert(QStringLiteral("kit.agent.trace.other"), AgentTraceLocalization::exhaustedMessage({first, second}));

    const ReadTool *listGroups = ReadToolRegistry::builtins().tool(kProbeListGroups);
    // A missing tool gives an empty text here, unlike probeReadToolName, which falls back to the
    // id. The key is inserted either way.
    values.insert(QStringLiteral("kit.agent.tool.name"),
                  listGroups ? AgentToolLocalization::presentationDisplayName(kProbeListGroups,
                                                                              listGroups->metadata().displayName, text)
                             : QString());
    const QString getUnderstandingId = QStringLiteral("get_understanding");
    const ReadTool *getUnderstanding = ReadToolRegistry::builtins().tool(getUnderstandingId);
    QString summary;
    if (getUnderstanding) {
        const std::optional<AgentToolLocalization::ToolKeys> keys = AgentToolLocalization::keys(getUnderstandingId);
        // The table's summary is a template and gets the count 10 filled in; the tool's own
        // summary, used when the table has no keys for it, is taken as it stands. Without the tool
        // the text stays empty.
        summary = keys ? text.format(AgentToolLocalization::sourceText(keys->summary), {qint64(10)})
                       : getUnderstanding->metadata().summary;
    }
    values.insert(QStringLiteral("kit.agent.tool.summary"), summary);

    values.insert(QStringLiteral("kit.command.search.one"), feedbackText(ProbeFeedbackKey::SearchHighlighted, 1));
    values.insert(QStringLiteral("kit.command.search.other"), feedbackText(ProbeFeedbackKey::SearchHighlighted, 2));
    values.insert(QStringLiteral("kit.command.count.one"), CountTool::reply(1));
    values.insert(QStringLiteral("kit.command.count.other"), CountTool::reply(2));
    values.insert(QStringLiteral("kit.command.scope.days.one"), daysDescription(1));
    values.insert(QStringLiteral("kit.command.scope.days.other"), daysDescription(2));
    values.insert(QStringLiteral("kit.command.open.one"), feedbackText(ProbeFeedbackKey::OpenedFiles, 1));
    values.insert(QStringLiteral("kit.command.open.other"), feedbackText(ProbeFeedbackKey::OpenedFiles, 2));
    // The sample error carries technical detail, so the entry reveals whether any of it gets
    // through to the user's text.
    values.insert(QStringLiteral("kit.ai.network"),
                  ReportingProvider::describe(ModelProviderError::network(QStringLiteral("HTTP 429 / tenant A")),
                                              AIStatusLocalization::Context::current()));
    // The input is a Chinese sentence with raw detail after the full-width colon; the entry shows
    // what becomes of both parts in the current language.
    values.insert(QStringLiteral("kit.understanding.error"),
                  UnderstandingErrorPresentation::localized(QStringLiteral("理解失败：HTTP 429 / tenant A")));
    return values;
}

} // namespace zelvo
