#pragma once

#include <QList>
#include <QString>

namespace zelvo {

/// One entry of the tray icon's menu, rebuilt each time the menu is about to open.
struct TrayMenuEntry
{
    enum class Action { ToggleShelf, OpenMainWindow, Quit, Separator };
    Action action = Action::Separator;
    QString title;
    bool enabled = true;
    friend bool operator==(const TrayMenuEntry &, const TrayMenuEntry &) = default;
};

/// The tray menu: the shelf toggle (enabled only with a model; "隐藏暂存架" while the shelf shows), then opening the
/// main window and quitting, separated.
QList<TrayMenuEntry> trayMenuEntries(bool hasModel, bool shelfIsVisible);

} // namespace zelvo
