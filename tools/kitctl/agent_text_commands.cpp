// `kitctl agent texts [--localization L]`: the names and summaries under which the agent's tools are shown, and the
// texts of a run's exhausted message, in the interface language or in the catalog of L ("en", "zh-Hans"):
//   {"localization", "includesRawProtocolResult", "tools": [{"id", "displayName", "summary"}…],
//    "trace": {"exhausted": {"one", "other"}, "stepWithResult", "stepWithoutResult", "stepSeparator"}}

#include "tools/kitctl/kitctl.h"

#include "kit/agent/agent_tool_localization.h"
#include "kit/agent/agent_trace_localization.h"
#include "kit/vocabulary/kit_localization.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

const char *const kAgentTextsUsage = "usage: kitctl agent texts [--localization L]\n";

int agentTexts(const QStringList &args)
{
    const ParsedArguments arguments =
        parseArguments(args, {QString::fromLatin1(kAgentTextsUsage), {"localization"}, {}, 0, 0, DatabaseUse::None});
    const QString localization =
        arguments.option(QStringLiteral("localization")).value_or(KitLocalization::currentLocalization());
    const AgentTraceLocalization::Context trace = AgentTraceLocalization::Context::forLocalization(localization);

    nlohmann::json tools = nlohmann::json::array();
    for (const QString &id : AgentToolLocalization::toolIds()) {
        const AgentToolLocalization::ToolKeys keys = *AgentToolLocalization::keys(id);
        const QString ownSummary = QString::fromUtf8(AgentToolLocalization::sourceText(keys.summary));
        tools.push_back({{"id", id.toStdString()},
                         {"displayName", AgentToolLocalization::presentationDisplayName(id, QString(), trace.text)
                                             .toStdString()},
                         {"summary",
                          AgentToolLocalization::presentationSummary(id, ownSummary, trace.text).toStdString()}});
    }
    const char *exhausted = AgentTraceLocalization::sourceText(AgentTraceLocalization::Key::Exhausted);
    const auto traceText = [&](AgentTraceLocalization::Key key) {
        return AgentTraceLocalization::localized(key, trace.text).toStdString();
    };
    printLine(nlohmann::json{
        {"localization", localization.toStdString()},
        {"includesRawProtocolResult", trace.includesRawProtocolResult},
        {"tools", tools},
        {"trace",
         {{"exhausted",
           {{"one", trace.text.text(exhausted, 1).toStdString()}, {"other", trace.text.text(exhausted, 2).toStdString()}}},
          {"stepWithResult", traceText(AgentTraceLocalization::Key::StepWithResult)},
          {"stepWithoutResult", traceText(AgentTraceLocalization::Key::StepWithoutResult)},
          {"stepSeparator", traceText(AgentTraceLocalization::Key::StepSeparator)}}}}
                  .dump());
    return kExitSuccess;
}

const SubcommandRegistrar agentTextsVerb("agent", "texts", agentTexts);

} // namespace

} // namespace zelvo::kitctl
