#pragma once

#include "kit/agent/router_decision.h"
#include "kit/tools/skill_result.h"
#include "kit/tools/tool_metadata.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// One vetted and executed decision, ready for the command bar to preview and confirm and for the coordinator to
/// apply. Nothing of it has touched the space yet.
struct Produced
{
    /// The files the command acts on.
    QSet<QString> scope;
    /// Files the scope's predicate could not judge for want of understanding.
    QSet<QString> undetermined;
    SkillResult result = SkillResult::message(QString());
    /// How the command bar previews and confirms the command; the applier goes by `result`.
    Effect effect = Effect::Message;
    /// The decision this was produced from.
    std::optional<RouterDecision> decision;

    /// The number of files previews and confirmations count: the files of a slot assignment or the items of slot
    /// suggestions, else the scope.
    qint64 effectiveHitCount() const;

    friend bool operator==(const Produced &, const Produced &) = default;
};

} // namespace zelvo
