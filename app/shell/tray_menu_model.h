#pragma once

#include "app/shell/app_command_host.h"

#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

/// One entry of the tray icon's menu, rebuilt each time the menu is about to open.
struct TrayMenuEntry
{
    enum class Action { ToggleShelf, OpenMainWindow, Quit, Separator };
    Action action = Action::Separator;
    QString title;
    bool enabled = true;
    /// The application's registered command the entry runs; empty for an entry that runs none (yet).
    QString commandId;
    friend bool operator==(const TrayMenuEntry &, const TrayMenuEntry &) = default;
};

/// The tray menu: the shelf toggle (enabled only with a model; "隐藏暂存架" while the shelf shows), then opening the
/// main window and quitting, separated. They run the application's commands "toggleShelf", "openMainWindow" and
/// "quit".
QList<TrayMenuEntry> trayMenuEntries(bool hasModel, bool shelfIsVisible);

/// What the tray's commands ask of the application: its main window in front, or the end. Everything else is not
/// offered here.
class TrayCommandHost final : public AppCommandHost
{
public:
    struct Hooks
    {
        std::function<bool()> hasModel;
        std::function<void()> openMainWindow;
        std::function<void()> quit;
        std::function<void()> toggleShelf;
    };

    explicit TrayCommandHost(Hooks hooks);

    AppCommandState state() const override;
    AppTrayHooks trayHooks() const override;

    /// Runs the entry's command; nothing for an entry without one.
    void runEntry(const TrayMenuEntry &entry);

private:
    Hooks m_hooks;
};

} // namespace zelvo
