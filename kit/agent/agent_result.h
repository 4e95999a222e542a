#pragma once

#include "kit/agent/agent_step.h"
#include "kit/agent/router_decision.h"

#include <QList>
#include <QSet>
#include <QString>

#include <variant>

namespace zelvo {

/// How an agent run ended.
struct AgentOutcome
{
    /// The model answered a read-only question after at least one read step.
    struct Answered
    {
        QString message;
        friend bool operator==(const Answered &, const Answered &) = default;
    };
    /// The model asked for another read call after the read budget was spent.
    struct Exhausted
    {
        QString message;
        friend bool operator==(const Exhausted &, const Exhausted &) = default;
    };
    /// The decision case: an `invoke` of a known write tool, or `unsupported`.
    using Value = std::variant<RouterDecision, Answered, Exhausted>;

    Value value;

    static AgentOutcome decision(RouterDecision decision) { return AgentOutcome{std::move(decision)}; }
    static AgentOutcome answered(QString message) { return AgentOutcome{Answered{std::move(message)}}; }
    static AgentOutcome exhausted(QString message) { return AgentOutcome{Exhausted{std::move(message)}}; }

    /// Null unless the outcome is of that case.
    const RouterDecision *decisionValue() const { return std::get_if<RouterDecision>(&value); }
    const Answered *answeredValue() const { return std::get_if<Answered>(&value); }
    const Exhausted *exhaustedValue() const { return std::get_if<Exhausted>(&value); }

    friend bool operator==(const AgentOutcome &, const AgentOutcome &) = default;
};

/// What an agent run hands back: its outcome and its read steps in call order.
struct AgentResult
{
    AgentOutcome outcome;
    QList<AgentStep> trace;

    /// The files that any step left undetermined; empty for an empty trace.
    QSet<QString> undeterminedRefIds() const;

    friend bool operator==(const AgentResult &, const AgentResult &) = default;
};

} // namespace zelvo
