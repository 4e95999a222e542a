#pragma once

#include "kit/agent/tool_params.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// One read-tool call of an agent run, as its trace records it. The agent loop fills every field.
struct AgentStep
{
    /// 1 for the run's first step, then 2, 3, …
    int index = 0;
    /// The read tool's id as the model wrote it.
    QString toolId;
    /// The read tool's display name in the user's language.
    QString displayName;
    /// The call's parameters as canonical JSON (`canonicalParamsJSON`).
    QString paramsJSON;
    /// What the read tool returned.
    QString resultText;
    /// Whether this call hands file content to the model service.
    bool sendsContent = false;
    /// The files whose data this call's result discloses.
    QSet<QString> disclosedRefIds;
    /// The files the tool left undetermined.
    QSet<QString> undeterminedRefIds;

    /// Compact JSON with object keys sorted ascending by code point, so equal parameters always read the same;
    /// "{}" should the writer refuse them.
    static QString canonicalParamsJSON(const ToolParams &params);

    friend bool operator==(const AgentStep &, const AgentStep &) = default;
};

} // namespace zelvo
