#pragma once

#include "kit/agent/command_scope.h"
#include "kit/agent/tool_params.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <variant>

namespace zelvo {

/// The agent's final decision: run one write tool on a scope of files with a parameter object, or say that no tool
/// serves the request and why. Written as a one-key object: {"invoke":{"toolId","scope","params"}} or
/// {"unsupported":{"reason"}}.
struct RouterDecision
{
    struct Invoke
    {
        /// The write tool's id as the model wrote it; whether a tool has it is the caller's to find out.
        QString toolId;
        ScopeSpec scope;
        ToolParams params;

        friend bool operator==(const Invoke &, const Invoke &) = default;
    };
    struct Unsupported
    {
        /// The model's explanation, shown to the user.
        QString reason;

        friend bool operator==(const Unsupported &, const Unsupported &) = default;
    };
    using Value = std::variant<Invoke, Unsupported>;

    Value value;

    static RouterDecision invoke(QString toolId, ScopeSpec scope, ToolParams params = ToolParams::empty());
    static RouterDecision unsupported(QString reason);

    /// Null unless the decision is of that case.
    const Invoke *invokeValue() const { return std::get_if<Invoke>(&value); }
    const Unsupported *unsupportedValue() const { return std::get_if<Unsupported>(&value); }

    /// Strict: one key, no key beyond a payload's known set (checked before any field is read), every field
    /// required; "params" may be any JSON value. Nothing is tested for emptiness. Failures are `StrictJsonError`s,
    /// `path` naming where the value sits. The value's nesting is bounded first, whatever reader made it.
    static RouterDecision fromJson(const nlohmann::json &value, const QString &path = QString());
    /// The form `fromJson` reads back to an equal decision.
    nlohmann::json toJson() const;

    friend bool operator==(const RouterDecision &, const RouterDecision &) = default;
};

} // namespace zelvo
