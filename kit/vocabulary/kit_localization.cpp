#include "kit/vocabulary/kit_localization.h"

#include "kit/vocabulary/kit_text_bundle.h"
#include "kit/vocabulary/kit_text_formatter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <mutex>
#include <utility>

// The catalogs are compiled into this static library as a resource; referencing its initializer keeps the
// linker from dropping it and registers it before the first lookup.
static void initKitTextResources()
{
    Q_INIT_RESOURCE(kit_texts);
}

namespace zelvo {

namespace {

// Lookups read the bundle through this pointer; tests may swap it. The process bundle lives until the process
// ends (deliberately never destroyed, so that no lookup during static destruction meets a freed catalog).
std::shared_ptr<const KitTextBundle> &processBundleSlot()
{
    static auto *slot = new std::shared_ptr<const KitTextBundle>;
    return *slot;
}

std::mutex &processBundleMutex()
{
    static auto *mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<const KitTextBundle> resolvedProcessBundle()
{
    static const auto *resolved = new std::shared_ptr<const KitTextBundle>([] {
        initKitTextResources();
        return KitLocalization::resolveBundle(KitLocalization::defaultSearchRoots());
    }());
    return *resolved;
}

std::optional<QStringList> &uiLanguagesOverride()
{
    static auto *languages = new std::optional<QStringList>;
    return *languages;
}

// Working the UI languages out (QLocale::uiLanguages() adds likely subtags to each) and matching them with the
// catalogs costs microseconds, and every text lookup needs the outcome: both are kept until the languages or the
// bundle change. Guarded by processBundleMutex.
struct LanguageCache
{
    quint64 generation = 1;
    std::optional<QStringList> uiLanguages;
    // The bundle the preferred localizations were matched against; any replacement of it moves the generation.
    const KitTextBundle *preferredBundle = nullptr;
    std::optional<QStringList> preferred;
    // Other sets of catalogs, each with its localizations in the order of the languages.
    QList<std::pair<QStringList, QStringList>> preferredAmong;
};

// The sets of catalogs kept at once: callers pass a few fixed ones, so more only forgets the oldest.
constexpr qsizetype kPreferredAmongKept = 4;

LanguageCache &languageCache()
{
    static auto *cache = new LanguageCache;
    return *cache;
}

void forgetLanguagesLocked()
{
    LanguageCache &cache = languageCache();
    ++cache.generation;
    cache.uiLanguages.reset();
    cache.preferred.reset();
    cache.preferredBundle = nullptr;
    cache.preferredAmong.clear();
}

QStringList systemUiLanguages()
{
    return KitLocalization::uiLanguages();
}

// What `kept` finds in the cache or, when it finds nothing, what `match` works out (outside the lock: it may ask
// the system or take the lock itself), handed to `keep` only while the cache is of the generation it was worked out
// in: languages or a bundle that changed meanwhile leave the newer state to be matched by the next call. `kept` and
// `keep` run with processBundleMutex held.
template<typename Kept, typename Match, typename Keep>
QStringList matchedOncePerGeneration(Kept &&kept, Match &&match, Keep &&keep)
{
    quint64 generation = 0;
    {
        std::lock_guard lock(processBundleMutex());
        const LanguageCache &cache = languageCache();
        if (std::optional<QStringList> found = kept(cache))
            return std::move(*found);
        generation = cache.generation;
    }
    QStringList matched = match();
    std::lock_guard lock(processBundleMutex());
    LanguageCache &cache = languageCache();
    if (cache.generation == generation)
        keep(cache, matched);
    return matched;
}

// The localizations kept for the set of catalogs `available`, if any. Called with processBundleMutex held.
const QStringList *keptAmong(const LanguageCache &cache, const QStringList &available)
{
    for (const auto &[among, preferred] : cache.preferredAmong) {
        if (among == available)
            return &preferred;
    }
    return nullptr;
}

// The bundle's localizations in the order of the UI languages, matched once per generation.
QStringList preferredFor(const KitTextBundle &bundle)
{
    return matchedOncePerGeneration(
        [&](const LanguageCache &cache) {
            return cache.preferred && cache.preferredBundle == &bundle ? cache.preferred : std::nullopt;
        },
        [&] { return bundle.preferredLocalizations(systemUiLanguages()); },
        [&](LanguageCache &cache, const QStringList &preferred) {
            cache.preferred = preferred;
            cache.preferredBundle = &bundle;
        });
}

} // namespace

QStringList KitLocalization::uiLanguages()
{
    return matchedOncePerGeneration(
        [](const LanguageCache &cache) { return uiLanguagesOverride() ? uiLanguagesOverride() : cache.uiLanguages; },
        [] { return QLocale::system().uiLanguages(); },
        [](LanguageCache &cache, const QStringList &languages) {
            if (!uiLanguagesOverride())
                cache.uiLanguages = languages;
        });
}

std::optional<QStringList> KitLocalization::replaceUiLanguagesForTesting(std::optional<QStringList> languages)
{
    std::lock_guard lock(processBundleMutex());
    forgetLanguagesLocked();
    return std::exchange(uiLanguagesOverride(), std::move(languages));
}

void KitLocalization::systemLanguagesChanged()
{
    std::lock_guard lock(processBundleMutex());
    forgetLanguagesLocked();
}

quint64 KitLocalization::languageGeneration()
{
    std::lock_guard lock(processBundleMutex());
    return languageCache().generation;
}

std::shared_ptr<const KitTextBundle> KitLocalization::bundle()
{
    {
        std::lock_guard lock(processBundleMutex());
        if (processBundleSlot())
            return processBundleSlot();
    }
    auto resolved = resolvedProcessBundle();
    std::lock_guard lock(processBundleMutex());
    if (!processBundleSlot())
        processBundleSlot() = resolved;
    return processBundleSlot();
}

std::shared_ptr<const KitTextBundle> KitLocalization::replaceBundleForTesting(std::shared_ptr<const KitTextBundle> bundle)
{
    auto previous = KitLocalization::bundle();
    std::lock_guard lock(processBundleMutex());
    processBundleSlot() = bundle ? std::move(bundle) : degradedFallback();
    forgetLanguagesLocked();
    return previous;
}

std::shared_ptr<const KitTextBundle> KitLocalization::degradedFallback()
{
    static const auto *fallback = new std::shared_ptr<const KitTextBundle>(KitTextBundle::empty());
    return *fallback;
}

std::shared_ptr<const KitTextBundle> KitLocalization::canonicalZhHans()
{
    // Follows the process bundle, so that a test that swaps it sees the matching canonical catalog.
    const auto current = bundle();
    if (auto sub = current->subBundle(QString::fromLatin1(zhHans)))
        return sub;
    return degradedFallback();
}

QString KitLocalization::bundleFolderName()
{
    return QStringLiteral("kit-texts");
}

QList<std::optional<QString>> KitLocalization::defaultSearchRoots()
{
    return {QStringLiteral(":/zelvo")};
}

bool KitLocalization::bundleIsReachable(const QList<std::optional<QString>> &searchRoots)
{
    for (const auto &root : searchRoots) {
        if (!root)
            continue;
        if (QFileInfo::exists(QDir(*root).filePath(bundleFolderName())))
            return true;
    }
    return false;
}

std::shared_ptr<const KitTextBundle> KitLocalization::resolveBundle(const QList<std::optional<QString>> &searchRoots)
{
    for (const auto &root : searchRoots) {
        if (!root)
            continue;
        const QString folder = QDir(*root).filePath(bundleFolderName());
        if (!QFileInfo(folder).isDir())
            continue;
        auto opened = KitTextBundle::open(folder);
        if (opened->isEmpty())
            break;
        return opened;
    }
    return degradedFallback();
}

QStringList KitLocalization::preferredLocalizations()
{
    const auto current = bundle();
    return preferredFor(*current);
}

QString KitLocalization::currentLocalization()
{
    const QStringList preferred = preferredLocalizations();
    return preferred.isEmpty() ? QString::fromLatin1(zhHans) : preferred.constFirst();
}

QStringList KitLocalization::preferredLocalizationsAmong(const QStringList &available)
{
    return matchedOncePerGeneration(
        [&](const LanguageCache &cache) -> std::optional<QStringList> {
            if (const QStringList *kept = keptAmong(cache, available))
                return *kept;
            return std::nullopt;
        },
        [&] { return preferredLocalizations(uiLanguages(), available); },
        [&](LanguageCache &cache, const QStringList &preferred) {
            // Another caller may have kept the same set meanwhile; beyond the few kept, the oldest is forgotten.
            if (keptAmong(cache, available))
                return;
            if (cache.preferredAmong.size() >= kPreferredAmongKept)
                cache.preferredAmong.removeFirst();
            cache.preferredAmong.append({available, preferred});
        });
}

std::optional<QString> KitLocalization::localizationForLanguage(const QString &uiLanguage)
{
    // "zh_CN.UTF-8@euro" → "zh-cn"; "zh-Hans-CN" → "zh-hans-cn".
    QString tag = uiLanguage.trimmed();
    if (const qsizetype at = tag.indexOf(u'@'); at >= 0)
        tag.truncate(at);
    if (const qsizetype dot = tag.indexOf(u'.'); dot >= 0)
        tag.truncate(dot);
    tag.replace(u'_', u'-');
    const QStringList subtags = tag.toLower().split(u'-', Qt::SkipEmptyParts);
    if (subtags.isEmpty())
        return std::nullopt;
    const QString &language = subtags.constFirst();
    if (language == u"en")
        return QString::fromLatin1(english);
    if (language != u"zh")
        return std::nullopt;
    bool simplified = true;
    for (qsizetype i = 1; i < subtags.size(); ++i) {
        const QString &subtag = subtags.at(i);
        if (subtag == u"hans")
            return QString::fromLatin1(zhHans);
        if (subtag == u"hant")
            return std::nullopt;
        // Without a script subtag the region decides, as the locale database does.
        if (subtag == u"tw" || subtag == u"hk" || subtag == u"mo")
            simplified = false;
    }
    if (simplified)
        return QString::fromLatin1(zhHans);
    return std::nullopt;
}

QStringList KitLocalization::preferredLocalizations(const QStringList &uiLanguages, const QStringList &available)
{
    QStringList result;
    for (const QString &language : uiLanguages) {
        const auto localization = localizationForLanguage(language);
        if (!localization)
            continue;
        for (const QString &candidate : available) {
            if (candidate.compare(*localization, Qt::CaseInsensitive) == 0 && !result.contains(candidate))
                result.append(candidate);
        }
    }
    if (!result.isEmpty() || available.isEmpty())
        return result;
    for (const QString &candidate : available) {
        if (candidate.compare(QLatin1StringView(zhHans), Qt::CaseInsensitive) == 0)
            return {candidate};
    }
    return {available.constFirst()};
}

QString KitLocalization::text(const char *sourceText)
{
    const auto current = bundle();
    const QStringList preferred = preferredFor(*current);
    return current->lookup(preferred.isEmpty() ? QString() : preferred.constFirst(), sourceText);
}

QString KitLocalization::text(const char *sourceText, qint64 count)
{
    const auto current = bundle();
    const QStringList preferred = preferredFor(*current);
    return current->lookup(preferred.isEmpty() ? QString() : preferred.constFirst(), sourceText, count);
}

QString KitLocalization::format(const char *sourceText, const QList<KitTextArgument> &arguments)
{
    return KitTextFormatter::format(text(sourceText), arguments);
}

QString KitLocalization::formatPlural(const char *sourceText, qint64 count, const QList<KitTextArgument> &arguments)
{
    return KitTextFormatter::format(text(sourceText, count), arguments);
}

} // namespace zelvo
