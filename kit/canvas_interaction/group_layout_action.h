#pragma once

#include "kit/database/group_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// A layout verb of one group: arrange the members by a rule, switch automatic arrangement, or fit the group to its
/// contents. The canvas, the menus and the coordinator speak this one type.
struct GroupLayoutAction
{
    enum class Kind { Arrange, ToggleAutomatic, Fit };

    Kind kind = Kind::Fit;
    /// The rule of an arrangement; none for the other kinds.
    std::optional<GroupRecord::ArrangementRule> rule;

    static GroupLayoutAction arrange(GroupRecord::ArrangementRule rule) { return {Kind::Arrange, rule}; }
    static GroupLayoutAction toggleAutomatic() { return {Kind::ToggleAutomatic, {}}; }
    static GroupLayoutAction fit() { return {Kind::Fit, {}}; }
    /// The menu order: toggleAutomatic, arrange(compact), arrange(name), arrange(type), arrange(modified), fit.
    static const QList<GroupLayoutAction> &all();

    /// "arrange.compact", "toggleAutomatic", "fit".
    QString name() const;

    friend bool operator==(const GroupLayoutAction &, const GroupLayoutAction &) = default;
};

} // namespace zelvo
