#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace zelvo {

struct AgentStep;

/// The agent trace's debug log: off unless enabled ("ai.zelvo.app.agenttrace.debug=true" in QT_LOGGING_RULES).
Q_DECLARE_LOGGING_CATEGORY(lcAgentTrace)

/// The lines an agent command's trace is logged as: a header, then one line per step whose result follows a line
/// break. A step that handed file content to the model service logs its result's length, never its text.
QStringList agentTraceLines(const QString &utterance, const QString &outcome, const QList<AgentStep> &trace);

} // namespace zelvo
