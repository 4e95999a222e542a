/*
 * Loads a folder of compiled translation files into a map from localization identifier to
 * translator, and answers lookups from it. Opening, narrowing to one localization and the fallback
 * each build a private mutable bundle and hand it out as const, so the map no longer changes once
 * callers see it. A failed lookup at any stage ends in the source text itself.
 */
#include "kit/vocabulary/kit_text_bundle.h"

#include "kit/vocabulary/kit_localization.h"

#include <QDir>
#include <QTranslator>

#include <limits>

namespace zelvo {

namespace {

constexpr QLatin1StringView catalogPrefix("kit_");
constexpr QLatin1StringView catalogSuffix(".qm");

int pluralSelector(qint64 count)
{
    // Plural rules only need to tell small numbers apart; anything beyond int is "many".
    if (count > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    // The negative range is tested before negating, so the result always fits an int: -5 gives 5,
    // while -2147483648 gives 2147483647.
    if (count < 0)
        return count < -std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(-count);
    return int(count);
}

} // namespace

KitTextBundle::~KitTextBundle() = default;

std::shared_ptr<const KitTextBundle> KitTextBundle::empty()
{
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<const KitTextBundle>(new KitTextBundle);
}

std::shared_ptr<const KitTextBundle> KitTextBundle::open(const QString &folder)
{
    std::shared_ptr<KitTextBundle> bundle(new KitTextBundle);
    bundle->m_folder = folder;
    const QDir dir(folder);
    // QDir treats an empty path as the current directory, hence the separate test.
    if (folder.isEmpty() || !dir.exists())
        return bundle;
    const QStringList names = dir.entryList({QStringLiteral("kit_*.qm")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        // For "kit_en.qm", 9 characters long, this takes 9 - 4 - 3 = 2 characters from index 4:
        // "en".
        const QString localization = name.sliced(catalogPrefix.size(), name.size() - catalogPrefix.size()
                                                                             - catalogSuffix.size());
        // "kit_.qm" matches the pattern too but names no localization.
        if (localization.isEmpty())
            continue;
        auto translator = std::make_shared<QTranslator>();
        if (translator->load(dir.filePath(name)))
            bundle->m_catalogs.emplace(localization, std::move(translator));
    }
    return bundle;
}

QStringList KitTextBundle::localizations() const
{
    QStringList result;
    for (const auto &[localization, catalog] : m_catalogs)
        result.append(localization);
    return result;
}

std::shared_ptr<const KitTextBundle> KitTextBundle::subBundle(const QString &localization) const
{
    for (const auto &[candidate, catalog] : m_catalogs) {
        if (candidate.compare(localization, Qt::CaseInsensitive) == 0) {
            std::shared_ptr<KitTextBundle> bundle(new KitTextBundle);
            bundle->m_folder = m_folder;
            // Keeps the catalog's own spelling as the key, because lookup() matches case exactly;
            // the translator is shared, not reloaded.
            bundle->m_catalogs.emplace(candidate, catalog);
            return bundle;
        }
    }
    return nullptr;
}

QStringList KitTextBundle::preferredLocalizations(const QStringList &uiLanguages) const
{
    return KitLocalization::preferredLocalizations(uiLanguages, localizations());
}

QString KitTextBundle::lookup(const QString &localization, const char *sourceText, std::optional<qint64> count) const
{
    const QString key = QString::fromUtf8(sourceText);
    const auto found = m_catalogs.find(localization);
    if (found == m_catalogs.end())
        return key;
    // QTranslator takes -1 as "no plural form wanted".
    const QString text = found->second->translate(KitLocalization::catalogContext, sourceText, nullptr,
                                                  count ? pluralSelector(*count) : -1);
    return text.isEmpty() ? key : text;
}

} // namespace zelvo
