#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// Materials prepared for an agent application, awaiting the hand-off sheet. The hand-off subsystem extends it.
struct AgentContextDraft
{
    QString clientBundleIdentifier;
    QStringList fileRefIds;
    friend bool operator==(const AgentContextDraft &, const AgentContextDraft &) = default;
};

} // namespace zelvo
