#pragma once

#include "kit/agent/agent_step.h"
#include "kit/base/canonical_language.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace zelvo {

class JSONSchema;
class ReadToolRegistry;
class ToolRegistry;
struct ReadToolMetadata;
struct ToolParams;

/// A stage column of a flow block, as the prompt shows it.
struct RouterStageContext
{
    QString id;
    QString name;

    friend bool operator==(const RouterStageContext &, const RouterStageContext &) = default;
};

/// One group of the space, as the prompt shows it.
struct RouterGroupContext
{
    QString name;
    /// The user's note on the group, shown as its intent.
    std::optional<QString> note;
    /// The group's AI-written summary.
    std::optional<QString> summary;
    bool isCalendar = false;
    /// Set for a flow or calendar block (a framework in the prompt's words).
    std::optional<QString> blockId;
    QList<RouterStageContext> stages;
    /// This block is the one the user has selected.
    bool isSelected = false;

    friend bool operator==(const RouterGroupContext &, const RouterGroupContext &) = default;
};

/// What one model request of an agent run is made from.
struct AgentPromptInputs
{
    /// The user's instruction, sent unchanged.
    QString instruction;
    /// The run's moment (nanoseconds since 1970), shown as today's date in `timeZone`.
    qint64 now = 0;
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    int selectionCount = 0;
    /// The selected block id, already checked against the space.
    std::optional<QString> selectedBlockId;
    QList<RouterGroupContext> groups;
    QList<AgentStep> trace;
    /// The language the space's AI texts are stored in: the language of purpose and topic match values.
    CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    /// The request's boundary token (`AgentPrompt::newBoundaryToken`).
    QString token;
    /// The repair text of a repair turn, appended to the system text; empty otherwise.
    QString repairText;
    /// In a language-repair turn, the model's whole previous reply as received.
    std::optional<QString> previousFinal;
};

/// The system and user texts of the agent's model requests. Texts from file names, group names, notes and AI-written
/// summaries stand only in the user text, after a data-section title carrying the request's token; the system text
/// tells the model that everything from the first such title on is data. All texts are Chinese (one repair text is
/// English) whatever the interface language. Pure functions; any thread may call them.
namespace AgentPrompt {

/// Eight upper-case hexadecimal digits of a new random UUID; one per request.
QString newBoundaryToken();

QString systemText(const AgentPromptInputs &inputs, const ReadToolRegistry &readTools, const ToolRegistry &writeTools);
QString userText(const AgentPromptInputs &inputs);

/// The groups' data section; empty for no groups.
QString groupDataSection(const QList<RouterGroupContext> &groups, const QString &token);
/// The read steps' data section; empty for no steps.
QString traceDataSection(const QList<AgentStep> &trace, const QString &token);
/// The system text's rule on data sections; empty when the request has none.
QString dataSectionRule(bool hasGroups, bool hasTrace, const QString &token);

QString readToolMenu(const ReadToolRegistry &registry);
QString writeToolMenu(const ToolRegistry &registry);
/// Compact JSON text of a schema; "{}" should the writer refuse it.
QString encodeSchema(const JSONSchema &schema);
/// Compact JSON with object keys sorted; "{}" should the writer refuse it.
QString canonicalJSON(const ToolParams &params);

QString scopeAndGrammarSection(int selectionCount, const std::optional<QString> &selectedBlockId, int blockCount);
/// The remaining read budget after `stepCount` read steps.
QString budgetLine(int stepCount);

/// Repair texts.
QString unparseableRepair();
QString ungroundedAnswerRepair();
QString paramsReminder(const ReadToolMetadata &metadata);
QString languageRepair();

} // namespace AgentPrompt

} // namespace zelvo
