#pragma once

#include "kit/tools/tool.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// Whether a visibility command opens or folds groups.
enum class GroupVisibilityAction { Expand, Collapse };

/// "expand", "collapse".
QString groupVisibilityActionRawValue(GroupVisibilityAction action);
/// Exactly one of the two texts; none for any other.
std::optional<GroupVisibilityAction> groupVisibilityActionFromRawValue(QStringView text);

/// "group-visibility": expand or collapse every group, or the groups named by id. It answers with the groups whose
/// state changes only. Acts on the whole space; the scope is not read.
class GroupVisibilityTool final : public Tool
{
public:
    struct Params
    {
        GroupVisibilityAction action = GroupVisibilityAction::Expand;
        /// None: every group ({"all":{}}); otherwise the named ids, unchanged (not trimmed).
        std::optional<QSet<QString>> groupIds;

        friend bool operator==(const Params &, const Params &) = default;
    };

    /// Only "action" and "groups" are accepted, both required and not null; "groups" holds exactly one of
    /// {"all":{}} and {"groupIds":[…]} with a non-empty list of distinct, non-blank ids. Failures are
    /// `StrictJsonError`.
    static Params decodeParams(const ToolParams &params);

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `setGroupsCollapsed` with the candidates whose collapsed flag in the context differs from the target. An id that
    /// is no group of the context fails as `CommandError::invalidParams` with `unavailableGroup`.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
