#pragma once

#include "kit/base/canonical_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The language of newly generated, user-facing values in a model's reply.
enum class LLMOutputLanguage { SimplifiedChinese, English };

/// From a list of localization identifiers, most preferred first: only the first counts; "en"/"en-…" is English,
/// "zh-hans"/"zh-hans-…" (any case, "_" as "-") is simplified Chinese, anything else (zh-CN, zh-Hant, ja…) English.
LLMOutputLanguage outputLanguageFromPreferredLocalizations(const QStringList &preferredLocalizations);
/// The language's name inside the instruction block: "简体中文" or "English".
QString outputLanguageInstructionName(LLMOutputLanguage language);
/// The output language that goes with a space's anchor.
LLMOutputLanguage outputLanguageOf(CanonicalLanguage language);

/// The localizations the core library's texts are shipped in, matched against the desktop's interface languages
/// (`QLocale::uiLanguages()`): "zh-Hans" when a Chinese (simplified) language comes before English, else "en".
QStringList shippedPreferredLocalizations();
/// The same for a given list of interface languages (most preferred first).
QStringList shippedLocalizationsFor(const QStringList &uiLanguages);
/// `English` when the output language of the list (the shipped preference when none is given) is English, else `ZhHans`.
CanonicalLanguage canonicalLanguageFromUI(const std::optional<QStringList> &preferredLocalizations = std::nullopt);

/// The two language choices of one prompt: the language of new user-facing values and the anchor of new group and
/// file names (which become names on disk).
struct LocaleProvider
{
    LLMOutputLanguage outputLanguage = LLMOutputLanguage::SimplifiedChinese;
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;

    static LocaleProvider fromPreferredLocalizations(const QStringList &preferredLocalizations,
                                                     CanonicalLanguage anchor);
    /// Output language from the interface language, anchor as given.
    static LocaleProvider followingUI(CanonicalLanguage anchor);
    /// Both from the one language.
    static LocaleProvider canonical(CanonicalLanguage language);

    /// The fixed instruction block appended to every system text: six lines, no final line feed.
    QString outputInstruction() const;

    friend bool operator==(const LocaleProvider &, const LocaleProvider &) = default;
};

} // namespace zelvo
