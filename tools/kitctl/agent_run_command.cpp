// `kitctl agent run --base-url URL --model M --key-env VAR [--profile P] [--timeout-ms N] < fixture.json`: one agent
// run over the frozen space of a fixture (agent_fixture.h) against an OpenAI-compatible endpoint, with every built-in
// read and write tool. Standard output gets one JSON line per event as it happens:
//   {"step":{"index","toolId","displayName","paramsJSON","resultText","sendsContent","disclosedRefIds",
//            "undeterminedRefIds"}}                          after each read step,
//   {"send":{"stepCount","sendsContent","disclosedRefIds"}}  after each committed request that carried read results,
// and last {"result":{"outcome":{"decision":…}|{"answered":{"message"}}|{"exhausted":{"message"}},"stepCount"}}, or
// {"error":{"case":"transport"|"undecodable"|"unknownTool"|"providerUnavailable",…}} with exit status 1.
// `--timeout-ms` bounds each request's whole time (60 s by default).

#include "tools/kitctl/kitctl.h"

#include "tools/kitctl/agent_fixture.h"
#include "tools/kitctl/provider_options.h"

#include "kit/agent/read_tool_registry.h"
#include "kit/agent/router_error.h"
#include "kit/agent_loop/agent_loop.h"
#include "kit/ai_providers/client/model_provider.h"
#include "kit/base/task_wait.h"
#include "kit/tools/tool_registry.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zelvo::kitctl {

namespace {

const char *const kAgentRunUsage = "usage: kitctl agent run --base-url URL --model M --key-env VAR [--profile P] "
                                   "[--timeout-ms N] < fixture.json\n";

nlohmann::json agentRunSetJson(const QSet<QString> &values)
{
    return agentJsonStrings(QStringList(values.cbegin(), values.cend()));
}

nlohmann::json agentRunStepJson(const AgentStep &step)
{
    return {{"index", step.index},
            {"toolId", step.toolId.toStdString()},
            {"displayName", step.displayName.toStdString()},
            {"paramsJSON", step.paramsJSON.toStdString()},
            {"resultText", step.resultText.toStdString()},
            {"sendsContent", step.sendsContent},
            {"disclosedRefIds", agentRunSetJson(step.disclosedRefIds)},
            {"undeterminedRefIds", agentRunSetJson(step.undeterminedRefIds)}};
}

nlohmann::json agentRunSendJson(const QList<AgentStep> &trace)
{
    QSet<QString> disclosed;
    bool sendsContent = false;
    for (const AgentStep &step : trace) {
        disclosed.unite(step.disclosedRefIds);
        sendsContent = sendsContent || step.sendsContent;
    }
    return {{"stepCount", trace.size()}, {"sendsContent", sendsContent}, {"disclosedRefIds", agentRunSetJson(disclosed)}};
}

nlohmann::json agentRunOutcomeJson(const AgentOutcome &outcome)
{
    if (const RouterDecision *decision = outcome.decisionValue())
        return {{"decision", decision->toJson()}};
    if (const AgentOutcome::Answered *answered = outcome.answeredValue())
        return {{"answered", {{"message", answered->message.toStdString()}}}};
    return {{"exhausted", {{"message", outcome.exhaustedValue()->message.toStdString()}}}};
}

nlohmann::json agentRunErrorJson(const RouterError &error)
{
    switch (error.errorCase()) {
    case RouterError::Case::Transport:
        return {{"case", "transport"},
                {"providerCase", ModelProviderError::caseName(error.providerError()->errorCase()).toStdString()},
                {"detail", error.providerError()->detail().toStdString()}};
    case RouterError::Case::Undecodable:
        return {{"case", "undecodable"}, {"raw", error.raw().toStdString()}};
    case RouterError::Case::UnknownTool:
        return {{"case", "unknownTool"}, {"toolId", error.toolId().toStdString()}};
    case RouterError::Case::ProviderUnavailable:
        return {{"case", "providerUnavailable"}};
    }
    return {{"case", "unknown"}};
}

/// One line of the stream, out at once so that a reader sees each step as it happens.
void agentRunPrintEvent(const nlohmann::json &event)
{
    printLine(event.dump());
    std::fflush(stdout);
}

std::chrono::milliseconds agentRunDeadline(const ParsedArguments &arguments)
{
    const std::optional<QString> timeout = arguments.option(QStringLiteral("timeout-ms"));
    if (!timeout)
        return AgentLoop::Options{}.requestDeadline;
    bool ok = false;
    const int milliseconds = timeout->toInt(&ok);
    if (!ok || milliseconds <= 0)
        throw UsageError(QStringLiteral("--timeout-ms takes a positive number"));
    return std::chrono::milliseconds(milliseconds);
}

int agentRun(const QStringList &args)
{
    const ParsedArguments arguments = parseArguments(
        args, {QString::fromLatin1(kAgentRunUsage),
               {"base-url", "model", "key-env", "profile", "timeout-ms"},
               {},
               0,
               0,
               DatabaseUse::None});
    const std::shared_ptr<ModelProvider> provider = providerFromOptions(arguments, QString(), true);
    AgentLoop::Options options;
    options.requestDeadline = agentRunDeadline(arguments);
    return agentReportingStrictErrors([&] {
        const AgentFixture fixture = agentReadFixture();
        const AgentLoop loop(provider, ToolRegistry::builtins(), ReadToolRegistry::builtins(), fixture.anchor,
                             LocaleProvider{fixture.outputLanguage, fixture.anchor}, options);
        try {
            const AgentResult result = waitForTask(loop.run(
                fixture.instruction, agentFixtureGroups(fixture), agentFixtureSelectionCount(fixture),
                agentFixtureContext(fixture),
                [](const AgentStep &step) { agentRunPrintEvent({{"step", agentRunStepJson(step)}}); },
                [](const QList<AgentStep> &trace) { agentRunPrintEvent({{"send", agentRunSendJson(trace)}}); },
                fixture.selectedBlockId));
            printLine(nlohmann::json{{"result",
                                      {{"outcome", agentRunOutcomeJson(result.outcome)},
                                       {"stepCount", result.trace.size()}}}}
                          .dump());
            return kExitSuccess;
        } catch (const RouterError &error) {
            // The run's ending belongs to its stream of events, so it goes where the events went.
            printLine(nlohmann::json{{"error", agentRunErrorJson(error)}}.dump());
            return kExitFailure;
        }
    });
}

const SubcommandRegistrar agentRunVerb("agent", "run", agentRun);

} // namespace

} // namespace zelvo::kitctl
