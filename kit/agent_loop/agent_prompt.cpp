/*
 * Builds the system and user texts for each model request of an agent run by joining fixed pieces
 * from a JSON resource with values taken from the inputs. The system text carries the date, tool
 * menus, scope, language anchor, read budget and any repair text, while the user text carries the
 * instruction followed by the groups, the trace and any previous reply. One token from the inputs
 * goes into both, so the rule in the system text can name the exact section titles found in the
 * user text. The only shared state is the table of pieces, which is filled on first use and only
 * read afterwards.
 */
#include "kit/agent_loop/agent_prompt.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/json_schema.h"
#include "kit/agent/read_tool.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent/tool_params.h"
#include "kit/database/calendar_day.h"
#include "kit/database/file_type.h"
#include "kit/tools/tool_registry.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {
namespace {

// The prompt's literal pieces, read once from the resource file. A piece the file lacks is a build fault.
const QHash<QString, QString> &promptPieces()
{
    // Initialising a function-local static is thread-safe, so callers on several threads may race
    // to the first call and still share one finished table.
    static const QHash<QString, QString> pieces = [] {
        QHash<QString, QString> result;
        QFile file(QStringLiteral(":/zelvo/agent-prompt/agent_prompt_texts.json"));
        const bool opened = file.open(QIODevice::ReadOnly);
        Q_ASSERT_X(opened, "promptPieces", "the prompt's text resource is missing");
        // Parsing is asked not to throw: malformed or empty input gives a discarded value, for
        // which is_object() is false. With assertions compiled out, the table then stays empty and
        // every piece reads as an empty string.
        const nlohmann::json texts = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        Q_ASSERT(texts.is_object());
        if (texts.is_object()) {
            // Each value must be a JSON string, because get<std::string>() throws a type error for
            // anything else.
            for (const auto &[key, value] : texts.items())
                result.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        }
        return result;
    }();
    return pieces;
}

QString promptPiece(const char *key)
{
    const auto found = promptPieces().constFind(QLatin1StringView(key));
    Q_ASSERT_X(found != promptPieces().cend(), "promptPiece", key);
    // Reached for an unknown key only when assertions are off; the prompt then loses that piece
    // but is still built.
    return found == promptPieces().cend() ? QString() : *found;
}

QString promptClip(const std::optional<QString> &text)
{
    // An absent text becomes an empty string before clipping, so callers need no check of their
    // own.
    return AgentSanitize::clip(text.value_or(QString()), AgentLimits::fieldClip);
}

QString promptSectionTitle(const char *titleKey, const QString &token)
{
    return promptPiece(titleKey) + token + promptPiece("sectionTitleTail");
}

// The taken groups: the first ones up to the cap, the first selected group in the last place when it was left out.
QList<RouterGroupContext> promptTakenGroups(const QList<RouterGroupContext> &groups)
{
    QList<RouterGroupContext> taken = groups.mid(0, AgentLimits::listGroupsCap);
    const auto isSelected = [](const RouterGroupContext &group) { return group.isSelected; };
    // Testing for an empty list first keeps last() below valid. As an example, with a cap of 3 and
    // groups A to E of which E is selected, A, B, C becomes A, B, E; if B were selected, the list
    // would stay as it is.
    if (!taken.isEmpty() && std::none_of(taken.cbegin(), taken.cend(), isSelected)) {
        const auto selected = std::find_if(groups.cbegin(), groups.cend(), isSelected);
        if (selected != groups.cend())
            taken.last() = *selected;
    }
    return taken;
}

QString promptGroupLine(const RouterGroupContext &group)
{
    QString line = QStringLiteral("- ") + promptClip(group.name);
    if (group.note && !group.note->isEmpty())
        line += promptPiece("groupNote") + promptClip(group.note);
    if (group.summary && !group.summary->isEmpty())
        line += promptPiece("groupSummary") + promptClip(group.summary);
    // Stages, the calendar label and the selected mark are written only for a group with a block
    // id. The id is inserted unclipped, unlike the name, note and summary, since a shortened id
    // would no longer match its block.
    if (group.blockId) {
        line += promptPiece("groupBlockId") + *group.blockId;
        if (group.isCalendar) {
            line += promptPiece("groupCalendar");
        } else {
            // A calendar block never lists its stages, even if the context holds some. Stage names
            // are clipped but stage ids are kept whole.
            QStringList stages;
            for (const RouterStageContext &stage : group.stages)
                stages << promptClip(stage.name) + promptPiece("stageIdLead") + stage.id + promptPiece("stageIdTail");
            line += promptPiece("groupStages") + stages.join(promptPiece("stageSeparator"));
        }
        if (group.isSelected)
            line += promptPiece("groupSelected");
    }
    return line;
}

// Sunday 1 … Saturday 7, from Qt's Monday 1 … Sunday 7.
int promptWeekdayNumber(const QDate &date)
{
    // Qt's Sunday is 7, so 7 % 7 + 1 gives 1; Monday gives 1 % 7 + 1 = 2 and Saturday 6 % 7 + 1 =
    // 7.
    return date.dayOfWeek() % 7 + 1;
}

QString promptDateLines(qint64 now, const QTimeZone &timeZone)
{
    // Nanoseconds are divided down to the milliseconds Qt expects, so 1'500'000'000 becomes 1500.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(now / 1'000'000, Qt::UTC);
    const QDateTime local = instant.toTimeZone(timeZone);
    // The day and the weekday both come from the same instant and zone, so they agree near
    // midnight: Saturday 23:30 UTC is already Sunday in a zone eight hours ahead, which gives
    // weekday 1.
    return CalendarDay::fromDate(instant, timeZone).rawValue() + promptPiece("weekdayLead")
           + QString::number(promptWeekdayNumber(local.date())) + promptPiece("zoneLead") + QString::fromUtf8(timeZone.id());
}

} // namespace

QString AgentPrompt::newBoundaryToken()
{
    // Braces are left out so that the first eight characters are all hexadecimal digits;
    // "3f2a9c01-…" becomes "3F2A9C01".
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

QString AgentPrompt::groupDataSection(const QList<RouterGroupContext> &groups, const QString &token)
{
    if (groups.isEmpty())
        return QString();
    QStringList lines;
    for (const RouterGroupContext &group : promptTakenGroups(groups))
        lines << promptGroupLine(group);
    return promptSectionTitle("groupSectionTitle", token) + lines.join(u'\n');
}

QString AgentPrompt::traceDataSection(const QList<AgentStep> &trace, const QString &token)
{
    if (trace.isEmpty())
        return QString();
    QStringList entries;
    for (const AgentStep &step : trace) {
        // The same index labels both the call and its result, tying the two together when several
        // steps follow one another.
        const QString index = QString::number(step.index);
        entries << promptPiece("traceStepLead") + index + promptPiece("traceStepTail") + step.toolId + u' ' + step.paramsJSON
                       + promptPiece("traceResultLead") + index + promptPiece("traceResultTail") + step.resultText;
    }
    return promptSectionTitle("traceSectionTitle", token) + entries.join(u'\n');
}

QString AgentPrompt::dataSectionRule(bool hasGroups, bool hasTrace, const QString &token)
{
    // The flags must match what the user text will contain, so that the rule names just the titles
    // present there. The title pieces used here are separate from those of the sections
    // themselves, so a change of wording has to be made in both.
    QStringList titles;
    if (hasGroups)
        titles << promptPiece("groupTitleOpen") + token + promptPiece("titleClose") + promptPiece("titleQuoteClose");
    if (hasTrace)
        titles << promptPiece("traceTitleOpen") + token + promptPiece("titleClose") + promptPiece("titleQuoteClose");
    if (titles.isEmpty())
        return QString();
    return promptPiece("dataRuleLead") + titles.join(promptPiece("dataRuleJoin")) + promptPiece("dataRuleTail");
}

QString AgentPrompt::readToolMenu(const ReadToolRegistry &registry)
{
    QStringList lines;
    for (const ReadToolMetadata &metadata : registry.menu()) {
        lines << QStringLiteral("- toolId=\"") + metadata.id + QStringLiteral("\"（") + metadata.displayName
                     + QStringLiteral("）：") + metadata.summary + QStringLiteral(" 参数schema=")
                     + encodeSchema(metadata.paramSchema);
    }
    return lines.join(u'\n');
}

QString AgentPrompt::writeToolMenu(const ToolRegistry &registry)
{
    return registry.menuText();
}

QString AgentPrompt::encodeSchema(const JSONSchema &schema)
{
    return schema.text();
}

QString AgentPrompt::canonicalJSON(const ToolParams &params)
{
    return AgentStep::canonicalParamsJSON(params);
}

QString AgentPrompt::scopeAndGrammarSection(int selectionCount, const std::optional<QString> &selectedBlockId,
                                            int blockCount)
{
    Q_ASSERT(selectionCount >= 0 && blockCount >= 0);
    QStringList types;
    for (FileType type : allFileTypes())
        types << fileTypeRawValue(type);
    const QString selectedBlock = selectedBlockId
                                      ? promptPiece("selectedBlockLead") + *selectedBlockId + promptPiece("selectedBlockTail")
                                      : promptPiece("noSelectedBlock");
    return promptPiece("scopeLead") + types.join(u'/') + promptPiece("scopeTypes") + QString::number(selectionCount)
           + promptPiece("scopeSelection") + selectedBlock + promptPiece("blockCountLead") + QString::number(blockCount)
           + promptPiece("blockRules");
}

QString AgentPrompt::budgetLine(int stepCount)
{
    Q_ASSERT(stepCount >= 0);
    const QString cap = QString::number(AgentLimits::maxReadCalls);
    // Returning early at the cap keeps the subtraction below positive. With a cap of 4, one step
    // shows 1/4 with 3 left, while four steps use the spent wording.
    if (stepCount >= AgentLimits::maxReadCalls)
        return promptPiece("budgetSpentLead") + QString::number(stepCount) + u'/' + cap + promptPiece("budgetSpentTail");
    return promptPiece("budgetUsedLead") + QString::number(stepCount) + u'/' + cap + promptPiece("budgetUsedMiddle")
           + QString::number(AgentLimits::maxReadCalls - stepCount) + promptPiece("budgetUsedTail");
}

QString AgentPrompt::systemText(const AgentPromptInputs &inputs, const ReadToolRegistry &readTools,
                                const ToolRegistry &writeTools)
{
    // Counts blocks among all groups, not just those kept by the cap in the user text, so the
    // number can exceed the block lines shown there.
    const int blockCount = int(std::count_if(inputs.groups.cbegin(), inputs.groups.cend(),
                                             [](const RouterGroupContext &group) { return group.blockId.has_value(); }));
    QString text = promptPiece("opening") + promptDateLines(inputs.now, inputs.timeZone) + promptPiece("readMenuTitle");
    text += readToolMenu(readTools) + promptPiece("writeMenuTitle") + writeToolMenu(writeTools) + QStringLiteral("\n\n");
    text += scopeAndGrammarSection(inputs.selectionCount, inputs.selectedBlockId, blockCount) + QStringLiteral("\n\n");
    // Any anchor other than English takes the Chinese piece, so a new language value would need
    // its own branch here.
    text += promptPiece(inputs.languageAnchor == CanonicalLanguage::English ? "anchorEnglish" : "anchorZhHans");
    text += promptPiece("outputFormat") + promptPiece("hardRules") + promptPiece("budgetTitle") + budgetLine(int(inputs.trace.size()));
    // Uses the same emptiness tests as the section builders behind userText(), which keeps the
    // rule and the sections in step.
    text += dataSectionRule(!inputs.groups.isEmpty(), !inputs.trace.isEmpty(), inputs.token);
    return text + inputs.repairText;
}

QString AgentPrompt::userText(const AgentPromptInputs &inputs)
{
    // The instruction has to come before the sections, because the data rule covers everything
    // from the first section title on.
    QString text = inputs.instruction + groupDataSection(inputs.groups, inputs.token)
                   + traceDataSection(inputs.trace, inputs.token);
    if (inputs.previousFinal) {
        // Both the opening and closing marks carry the token, so the end of the earlier reply can
        // be told apart from similar marks inside it.
        text += promptPiece("previousFinalOpen") + inputs.token + QStringLiteral(">\n") + *inputs.previousFinal
                + promptPiece("previousFinalClose") + inputs.token + u'>';
    }
    return text;
}

QString AgentPrompt::unparseableRepair()
{
    return promptPiece("repairUnparseable");
}

QString AgentPrompt::ungroundedAnswerRepair()
{
    return promptPiece("repairUngroundedAnswer");
}

QString AgentPrompt::paramsReminder(const ReadToolMetadata &metadata)
{
    // The schema is encoded just as in the read tool menu, so the reminder repeats the form the
    // model was first given.
    return promptPiece("repairParamsLead") + metadata.id + QStringLiteral("（") + metadata.displayName
           + promptPiece("repairParamsSchema") + encodeSchema(metadata.paramSchema) + promptPiece("repairParamsTail");
}

QString AgentPrompt::languageRepair()
{
    return promptPiece("repairLanguage");
}

} // namespace zelvo
