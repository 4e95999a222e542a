#include "app/shell/tray_menu_model.h"

#include "app/shell/app_area_commands.h"
#include "app/shell/app_menu_localization.h"

#include <nlohmann/json.hpp>

namespace zelvo {

QList<TrayMenuEntry> trayMenuEntries(bool hasModel, bool shelfIsVisible)
{
    using Action = TrayMenuEntry::Action;
    const bool hide = hasModel && shelfIsVisible;
    return {
        {Action::ToggleShelf,
         hide ? AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "隐藏暂存架"))
              : AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "显示暂存架")),
         hasModel},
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
    state.hasModel = m_hooks.hasModel && m_hooks.hasModel();
    return state;
}

bool TrayCommandHost::offers(AppOperation operation, std::optional<CanvasActionKind>) const
{
    switch (operation) {
    case AppOperation::OpenMainWindow: return bool(m_hooks.openMainWindow);
    case AppOperation::Quit: return bool(m_hooks.quit);
    default: return false;
    }
}

void TrayCommandHost::run(const AppOperationRequest &request)
{
    if (!offers(request.operation))
        return;
    if (request.operation == AppOperation::OpenMainWindow)
        m_hooks.openMainWindow();
    else
        m_hooks.quit();
}

std::optional<QHash<QString, QString>> TrayCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &,
                                                                             const QUrl &)
{
    return std::nullopt;
}

void TrayCommandHost::runEntry(const TrayMenuEntry &entry)
{
    if (entry.commandId.isEmpty())
        return;
    runAppCommand(entry.commandId, *this, state(), nlohmann::json::object());
}

} // namespace zelvo
