/*
 * Converts the language to and from its raw text; both functions spell the texts out, so a change
 * must be made in both.
 */
#include "kit/base/canonical_language.h"

namespace zelvo {

QString canonicalLanguageRawValue(CanonicalLanguage language)
{
    switch (language) {
    case CanonicalLanguage::ZhHans:
        return QStringLiteral("zh-Hans");
    case CanonicalLanguage::English:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<CanonicalLanguage> canonicalLanguageFromRawValue(QStringView text)
{
    // Case counts: "zh-hans" gives nothing.
    if (text == QLatin1String("zh-Hans"))
        return CanonicalLanguage::ZhHans;
    if (text == QLatin1String("en"))
        return CanonicalLanguage::English;
    return std::nullopt;
}

} // namespace zelvo
