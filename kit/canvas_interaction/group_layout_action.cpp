/*
 * Builds the shared list of layout actions and turns an action into its text name, with an
 * arrangement adding its rule's raw value.
 */
#include "kit/canvas_interaction/group_layout_action.h"

namespace zelvo {

const QList<GroupLayoutAction> &GroupLayoutAction::all()
{
    using Rule = GroupRecord::ArrangementRule;
    static const QList<GroupLayoutAction> actions{toggleAutomatic(),       arrange(Rule::Compact), arrange(Rule::Name),
                                                  arrange(Rule::Type),     arrange(Rule::Modified), fit()};
    return actions;
}

QString GroupLayoutAction::name() const
{
    switch (kind) {
    case Kind::Arrange:
        Q_ASSERT(rule.has_value());
        // Where asserts are compiled out, an arrangement without a rule is named like a compact
        // one.
        return QStringLiteral("arrange.") + arrangementRuleRawValue(rule.value_or(GroupRecord::ArrangementRule::Compact));
    case Kind::ToggleAutomatic: return QStringLiteral("toggleAutomatic");
    case Kind::Fit: return QStringLiteral("fit");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
