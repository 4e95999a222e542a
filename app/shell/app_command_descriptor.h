#pragma once

#include "app/shell/app_command_id.h"
#include "kit/canvas_interaction/app_command_shortcut.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// One menu command as the registry builds it: a value rebuilt on every evaluation of the menus.
struct AppCommandDescriptor
{
    AppCommandID id;
    AppCommandMenu menu = AppCommandMenu::App;
    /// Group within the menu; a divider separates neighbours of different sections.
    int section = 0;
    /// Position within the section.
    int order = 0;
    QString title;
    std::optional<AppCommandShortcut> shortcut;
    bool enabled = false;
    /// Why the command is disabled; shown as its help text.
    std::optional<QString> unavailableReason;
    OrderAccess orderAccess = OrderAccess::PreserveExistingOrder;
    /// Absent for plain commands; true draws a check mark.
    std::optional<bool> isOn;
    AppCommandProjection projection = AppCommandProjection::Rendered;
    /// When not empty the command is a submenu of these entries.
    QList<AppCommandDescriptor> children;
    /// The registered command the item runs, when it runs one: its availability then enables the item and gives
    /// the reason shown when it is not.
    QString commandId;
    /// What choosing the command does; it reads the live state again when it runs.
    std::function<void()> perform = [] {};

    /// A copy with the order-change refusal filled in, children included: an enabled command loses any reason, a
    /// disabled order-changing command without a reason of its own takes `reason`, any other keeps its own.
    AppCommandDescriptor supplyingUnavailableReason(const std::optional<QString> &reason) const;
    /// The same in place, without copying the command and its children.
    void supplyUnavailableReason(const std::optional<QString> &reason);
};

} // namespace zelvo
