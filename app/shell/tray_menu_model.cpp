/*
 * Builds the tray menu as plain data and runs a chosen entry through the application's command
 * machinery. An entry carries only a command id; `runEntry` hands it to `runAppCommand`, while
 * `state` and `trayHooks` expose what the hooks given at construction supply.
 */
#include "app/shell/tray_menu_model.h"

#include "app/shell/app_area_commands.h"
#include "app/shell/app_menu_localization.h"

#include <nlohmann/json.hpp>

namespace zelvo {

QList<TrayMenuEntry> trayMenuEntries(bool hasModel, bool shelfIsVisible)
{
    using Action = TrayMenuEntry::Action;
    // Without a model the title offers to show the shelf, whatever `shelfIsVisible` says: (false,
    // true) gives the show title, disabled.
    const bool hide = hasModel && shelfIsVisible;
    return {
        {Action::ToggleShelf,
         hide ? AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "隐藏暂存架"))
              : AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "显示暂存架")),
         hasModel, QStringLiteral("toggleShelf")},
        {Action::Separator, {}, true},
        {Action::OpenMainWindow, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "打开 Zelvo Rozidedor")), true,
         QStringLiteral("openMainWindow")},
        {Action::Separator, {}, true},
        {Action::Quit, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "退出 Zelvo Rozidedor")), true,
         QStringLiteral("quit")},
    };
}

TrayCommandHost::TrayCommandHost(Hooks hooks)
    : m_hooks(std::move(hooks))
{
}

AppCommandState TrayCommandHost::state() const
{
    AppCommandState state;
    // Calling an empty `std::function` throws, so an unset hook is tested first and counts as no
    // model.
    state.hasModel = m_hooks.hasModel && m_hooks.hasModel();
    return state;
}

AppTrayHooks TrayCommandHost::trayHooks() const
{
    return {.openMainWindow = m_hooks.openMainWindow, .quit = m_hooks.quit, .toggleShelf = m_hooks.toggleShelf};
}

void TrayCommandHost::runEntry(const TrayMenuEntry &entry)
{
    // Separators are built without a command id and stop here.
    if (entry.commandId.isEmpty())
        return;
    runAppCommand(entry.commandId, nlohmann::json::object());
}

} // namespace zelvo
