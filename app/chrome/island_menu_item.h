#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// One entry of an island menu, made afresh each time the menu opens. An entry with children is a submenu and its
/// action is never run; an entry without children runs its action when chosen. `enabled` alone decides whether the
/// entry can be chosen: menus never enable entries by themselves.
struct IslandMenuItem
{
    /// Already localized.
    QString title;
    bool enabled = true;
    /// Why the entry is refused, or what it does.
    std::optional<QString> tooltip;
    QList<IslandMenuItem> children;
    std::function<void()> action;
};

} // namespace zelvo
