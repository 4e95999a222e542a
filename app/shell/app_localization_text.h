#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace zelvo {

Q_DECLARE_LOGGING_CATEGORY(lcAppLocalization)

/// A text of the application looked up by its Chinese source text the way its views do: the menus' catalogs first,
/// then the core catalogs that the windows share; the source text itself when neither has it.
namespace AppLocalizationText {

/// The localizations of the application's catalogs in the order of the UI languages (empty without catalogs).
QStringList preferredLocalizations();
/// The locale of the first of them ("zh-Hans" when there is none) with the lookup above.
KitTextContext context();
/// The source text's text in the current localization, without arguments.
QString text(const char *sourceText);

} // namespace AppLocalizationText

} // namespace zelvo
