#include "app/shell/tray_menu_model.h"

#include "app/shell/app_menu_localization.h"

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
        {Action::OpenMainWindow, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "打开 Zelvo Rozidedor")), true},
        {Action::Separator, {}, true},
        {Action::Quit, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "退出 Zelvo Rozidedor")), true},
    };
}

} // namespace zelvo
