/*
 * Pairs a locale with a lookup function, so callers can switch between the interface language and
 * fixed Chinese without changing how they ask for a text. Formatting first looks up the pattern,
 * then passes it to KitTextFormatter.
 */
#include "kit/vocabulary/kit_text_context.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "kit/vocabulary/kit_text_formatter.h"

namespace zelvo {

KitTextContext KitTextContext::current()
{
    // The locale is read now, but the lookup asks KitLocalization on every call; take a new
    // context after a language change rather than keeping one.
    return {QLocale(KitLocalization::currentLocalization()), [](const char *sourceText, std::optional<qint64> count) {
                return count ? KitLocalization::text(sourceText, *count) : KitLocalization::text(sourceText);
            }};
}

KitTextContext KitTextContext::canonicalZhHans()
{
    const auto bundle = KitLocalization::canonicalZhHans();
    // A bundle of one catalog looks up in that catalog whatever the UI languages say.
    const QStringList localizations = bundle->localizations();
    // The fallback bundle has no localizations; the empty name then matches no catalog and the
    // lookup returns the source text.
    const QString localization = localizations.isEmpty() ? QString() : localizations.constFirst();
    return {QLocale(QString::fromLatin1(KitLocalization::zhHans)),
            [bundle, localization](const char *sourceText, std::optional<qint64> count) {
                // The captured shared pointer keeps the bundle alive as long as the context.
                return bundle->lookup(localization, sourceText, count);
            }};
}

QString KitTextContext::text(const char *sourceText) const
{
    return localized(sourceText, std::nullopt);
}

QString KitTextContext::text(const char *sourceText, qint64 count) const
{
    return localized(sourceText, count);
}

QString KitTextContext::format(const char *sourceText, const QList<KitTextArgument> &arguments) const
{
    return KitTextFormatter::format(localized(sourceText, std::nullopt), arguments);
}

QString KitTextContext::formatPlural(const char *sourceText, qint64 count,
                                     const QList<KitTextArgument> &arguments) const
{
    return KitTextFormatter::format(localized(sourceText, count), arguments);
}

} // namespace zelvo
