#include "kit/coordinator/core/agent_trace_log.h"

#include "kit/agent/agent_step.h"

namespace zelvo {

// What the user asked and what the tools read are the user's data: the trace is for debugging, and off by default.
Q_LOGGING_CATEGORY(lcAgentTrace, "ai.zelvo.app.agenttrace", QtInfoMsg)

QStringList agentTraceLines(const QString &utterance, const QString &outcome, const QList<AgentStep> &trace)
{
    QStringList lines;
    lines.reserve(trace.size() + 1);
    lines << QStringLiteral("[AgentLoop] 「") + utterance + QStringLiteral("」→ ") + outcome + QStringLiteral("，查证 ")
                 + QString::number(trace.size()) + QStringLiteral(" 步");
    for (const AgentStep &step : trace) {
        // File content the model was shown stays out of the log; its length tells enough.
        const QString result = step.sendsContent
            ? QStringLiteral("(%1 characters of file content)").arg(step.resultText.size())
            : step.resultText;
        lines << QStringLiteral("[AgentLoop] 第") + QString::number(step.index) + QStringLiteral("步 ") + step.toolId
                     + QStringLiteral(" params=") + step.paramsJSON + QStringLiteral(" sendsContent=")
                     + (step.sendsContent ? QStringLiteral("true") : QStringLiteral("false")) + u'\n' + result;
    }
    return lines;
}

} // namespace zelvo
