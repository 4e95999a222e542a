/*
 * Joins the menus' catalogs and the core catalogs into one lookup held by a KitTextContext. text()
 * builds that context anew for each call, so the locale follows the UI languages of the moment.
 */
#include "app/shell/app_localization_text.h"

#include "app/shell/app_menu_localization.h"
#include "kit/vocabulary/kit_localization.h"

#include <QLocale>

namespace zelvo {

// Quiet unless asked for: the sample dump writes nothing but its JSON.
Q_LOGGING_CATEGORY(lcAppLocalization, "ai.zelvo.app.localization", QtWarningMsg)

QStringList AppLocalizationText::preferredLocalizations()
{
    return AppMenuLocalization::preferredLocalizations();
}

KitTextContext AppLocalizationText::context()
{
    KitTextContext context = KitTextContext::current();
    const QStringList preferred = preferredLocalizations();
    context.locale = QLocale(preferred.isEmpty() ? QString::fromLatin1(KitLocalization::zhHans) : preferred.constFirst());
    context.localized = [](const char *sourceText, std::optional<qint64> count) {
        // Counted texts go straight to the core catalogs, as the menu lookup takes no count.
        if (!count) {
            const QString menu = AppMenuLocalization::text(sourceText);
            // The menu lookup hands back its key on a miss, so an unchanged text counts as not
            // found.
            if (menu != QString::fromUtf8(sourceText))
                return menu;
            return KitLocalization::text(sourceText);
        }
        return KitLocalization::text(sourceText, *count);
    };
    return context;
}

QString AppLocalizationText::text(const char *sourceText)
{
    return context().text(sourceText);
}

} // namespace zelvo
