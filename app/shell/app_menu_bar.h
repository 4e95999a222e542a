#pragma once

#include "app/shell/app_command_id.h"
#include "app/shell/app_command_panel_client.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace zelvo {

class AppCommandHost;

/// The items this platform adds where its users look for them: About, Settings… and Quit, in a first menu named
/// after the application. An empty hook leaves its item disabled.
struct AppShellActions
{
    std::function<void()> about;
    std::function<void()> settings;
    std::function<void()> quit;
    /// Adds a folder to the open space: a file panel picks files or folders, never both, so this item follows
    /// "添加文件…" in the file menu and shares its enabled state.
    std::function<void()> addFolder;
};

/// Puts the registry's commands into a menu bar: one persistent action per command id, updated in place from each
/// evaluation (title, enabled state, help text, check mark, shortcut, submenu entries) so that shortcuts and
/// enabled states stay current while the menus are closed. Menus are evaluated again when they open and whenever
/// the owner calls `refresh`. Mapped shortcuts that are also standard editing keys yield to a focused text field.
class AppMenuBar final : public QObject
{
    Q_OBJECT
public:
    AppMenuBar(QMenuBar *bar, std::shared_ptr<AppCommandHost> host, AppCommandPanelClient panels,
               AppShellActions shell);
    ~AppMenuBar() override;

    /// Evaluates every menu now.
    void refresh();
    /// Evaluates every menu once, on the next turn of the event loop.
    void scheduleRefresh();

    QMenu *menu(AppCommandMenu menu) const;
    /// The action of a drawn command; null when the command is not drawn now.
    QAction *action(const AppCommandID &id) const;
    QAction *aboutAction() const;
    QAction *settingsAction() const;
    QAction *quitAction() const;
    QAction *addFolderAction() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zelvo
