#pragma once

#include "kit/vocabulary/kit_text_argument.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

class KitTextBundle;

/// The core library's own texts. The Chinese source text of a message is its key; the catalogs
/// resources/i18n/kit_zh-Hans.ts and kit_en.ts, compiled into this library, map it to the text shown. Lookups
/// never consult the application's catalogs. Without catalogs every text is its key, arguments still filled.
///
/// Write source texts as QT_TRANSLATE_NOOP("Kit", "…"), or QT_TRANSLATE_N_NOOP("Kit", "…") for an entry with
/// plural forms, so that lupdate collects them (the catalogs are kept in step with `cmake --build … --target
/// kit_lupdate`). Example: KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "画布散卡")).
class KitLocalization final
{
public:
    KitLocalization() = delete;

    /// The translation context of every core text.
    static constexpr const char *catalogContext = "Kit";
    static constexpr const char *zhHans = "zh-Hans";
    static constexpr const char *english = "en";

    /// The text of a fixed message in the preferred localization; the source text when no catalog has it.
    static QString text(const char *sourceText);
    /// The plural form for `count` of an entry with plural forms.
    static QString text(const char *sourceText, qint64 count);
    /// Looks the source text up and fills the arguments in one pass.
    static QString format(const char *sourceText, const QList<KitTextArgument> &arguments);
    static QString formatPlural(const char *sourceText, qint64 count, const QList<KitTextArgument> &arguments);

    /// The bundle every core text is looked up in: the embedded catalogs, or the degraded fallback. Resolved once.
    static std::shared_ptr<const KitTextBundle> bundle();
    /// The "zh-Hans" catalog of the bundle alone (matched without regard to letter case), or the fallback.
    static std::shared_ptr<const KitTextBundle> canonicalZhHans();
    /// A bundle without catalogs: every lookup yields its key.
    static std::shared_ptr<const KitTextBundle> degradedFallback();

    /// The name of the folder that holds the catalogs inside a search root.
    static QString bundleFolderName();
    /// The search roots of the process, in order: the library's embedded resources.
    static QList<std::optional<QString>> defaultSearchRoots();
    /// True when the catalog folder exists directly inside one of the roots (absent roots are skipped).
    static bool bundleIsReachable(const QList<std::optional<QString>> &searchRoots);
    /// The bundle opened from the first root that holds the folder, or the degraded fallback.
    static std::shared_ptr<const KitTextBundle> resolveBundle(const QList<std::optional<QString>> &searchRoots);

    /// The kit bundle's localizations in the order of the system UI languages.
    static QStringList preferredLocalizations();
    /// The first of them, "zh-Hans" when there is none.
    static QString currentLocalization();

    /// The shipped localization a UI language selects: a Chinese in simplified script gives "zh-Hans", any English
    /// "en", anything else nothing. Accepts BCP 47 ("zh-Hans-CN") and POSIX ("zh_CN.UTF-8") forms.
    static std::optional<QString> localizationForLanguage(const QString &uiLanguage);
    /// The localizations of `available` in the order of `uiLanguages`, without repeats. When none matches, "zh-Hans"
    /// if it is available, else the first available one; empty when nothing is available.
    static QStringList preferredLocalizations(const QStringList &uiLanguages, const QStringList &available);
    /// `preferredLocalizations(uiLanguages(), available)`, kept between calls as the kit bundle's are, until the
    /// languages or the bundle change: for a few fixed sets of catalogs outside the kit bundle, such as the
    /// application's.
    static QStringList preferredLocalizationsAmong(const QStringList &available);

    /// Replaces the process bundle (tests only: a fallback bundle, or catalogs from a folder). Returns the
    /// previous one so that it can be put back.
    static std::shared_ptr<const KitTextBundle> replaceBundleForTesting(std::shared_ptr<const KitTextBundle> bundle);
    /// The UI languages lookups follow: the system's (QLocale::system().uiLanguages(), which reads LANGUAGE,
    /// LC_ALL, LC_MESSAGES and LANG once per process), or a list set for tests.
    static QStringList uiLanguages();
    /// Sets the UI languages for tests; nothing goes back to the system's. Returns the previous override.
    static std::optional<QStringList> replaceUiLanguagesForTesting(std::optional<QStringList> languages);
    /// The UI languages and the localizations matched to them are kept between lookups. The system's languages
    /// are read again after this (the application calls it when it is told the system locale changed).
    static void systemLanguagesChanged();
    /// Moves whenever the UI languages or the bundle may have changed: what is derived from them and kept keys on
    /// it.
    static quint64 languageGeneration();
};

} // namespace zelvo
