#pragma once

#include "kit/agent/router_decision.h"
#include "kit/agent/tool_params.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <variant>

namespace zelvo {

/// How an agent run ends, as the model writes it: a decision for a write tool (or a refusal), or an answer to a
/// read-only question.
struct FinalTurn
{
    struct Answer
    {
        /// Never empty; trimmed of white space and line breaks.
        QString message;

        friend bool operator==(const Answer &, const Answer &) = default;
    };
    using Value = std::variant<RouterDecision, Answer>;

    Value value;

    static FinalTurn decision(RouterDecision decision) { return FinalTurn{std::move(decision)}; }
    static FinalTurn answer(QString message) { return FinalTurn{Answer{std::move(message)}}; }

    /// Null unless the turn is of that case.
    const RouterDecision *decisionValue() const { return std::get_if<RouterDecision>(&value); }
    const Answer *answerValue() const { return std::get_if<Answer>(&value); }

    friend bool operator==(const FinalTurn &, const FinalTurn &) = default;
};

/// One reply of the model in an agent run: a call of a read tool, or the final turn. Turns are only read, never
/// written: {"tool_call":{"toolId","params"}} or {"final":{"invoke"|"unsupported"|"answer":…}}.
struct AgentTurn
{
    struct ToolCall
    {
        /// As the model wrote it, not trimmed.
        QString toolId;
        /// Always an object.
        ToolParams params;

        friend bool operator==(const ToolCall &, const ToolCall &) = default;
    };
    using Value = std::variant<ToolCall, FinalTurn>;

    Value value;

    static AgentTurn toolCall(QString toolId, ToolParams params)
    {
        return AgentTurn{ToolCall{std::move(toolId), std::move(params)}};
    }
    static AgentTurn finalTurn(FinalTurn turn) { return AgentTurn{std::move(turn)}; }

    /// Null unless the turn is of that case.
    const ToolCall *toolCallValue() const { return std::get_if<ToolCall>(&value); }
    const FinalTurn *finalValue() const { return std::get_if<FinalTurn>(&value); }

    /// Reads the one turn in a raw reply: the text from its first "{" through its last "}" (prose and code fences
    /// around it are ignored) through the strict reader, then the turn shape, then the shape of a final `invoke`
    /// (its parameters an object, a predicate scope admissible). Every fault is one `StrictJsonError`, whose
    /// description is for logs, never for the model.
    static AgentTurn decode(const QString &text);
    /// The turn shape alone, on a value of any reader (its nesting is bounded first); `path` names where it sits.
    static AgentTurn fromJson(const nlohmann::json &value, const QString &path = QString());

    friend bool operator==(const AgentTurn &, const AgentTurn &) = default;
};

} // namespace zelvo
