#pragma once

#include "app/shell/app_command_descriptor.h"
#include "app/window/shortcut_cheatsheet_view.h"

#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

class AppCommandRegistry;

/// The rows of the shortcut sheet. Most come from the menus, so a shortcut given to a menu command is listed without
/// more work; two fixed sections add the keys no menu carries: the canvas's and the command bar's.
class ShortcutCheatsheet final
{
public:
    ShortcutCheatsheet() = delete;

    using Section = ShortcutCheatsheetSection;
    using Entry = ShortcutCheatsheetEntry;
    /// A menu's commands in menu order.
    using MenuCommands = std::function<QList<AppCommandDescriptor>(AppCommandMenu)>;

    /// The sections in display order: one per menu that has a listed row (file, edit, view, organize, window, help;
    /// not the application menu), then "画布" and "命令栏", always.
    static QList<Section> sections(const AppCommandRegistry &registry);
    static QList<Section> sections(const MenuCommands &commandsIn);

    /// The fixed rows, looked up afresh on each call.
    static QList<Entry> canvasAccelerators();
    static QList<Entry> overlayAccelerators();

    /// The keys of a menu shortcut as this platform writes them ("Ctrl+Alt+G").
    static QString keysText(const AppCommandShortcut &shortcut);

private:
    static void collect(const QList<AppCommandDescriptor> &descriptors, QList<Entry> &entries,
                        bool &workspaceSwitchCollapsed);
};

} // namespace zelvo
