#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QTranslator;

namespace zelvo {

/// A folder of compiled catalogs, "kit_<localization>.qm" each, loaded once. A bundle without catalogs is the
/// degraded fallback: every lookup yields its key.
class KitTextBundle final
{
public:
    /// Loads every catalog of the folder; a folder without any (or no folder) gives an empty bundle.
    static std::shared_ptr<const KitTextBundle> open(const QString &folder);
    static std::shared_ptr<const KitTextBundle> empty();

    ~KitTextBundle();
    KitTextBundle(const KitTextBundle &) = delete;
    KitTextBundle &operator=(const KitTextBundle &) = delete;

    QString folder() const { return m_folder; }
    /// The localization identifiers of the catalogs ("en", "zh-Hans"), sorted.
    QStringList localizations() const;
    bool isEmpty() const { return m_catalogs.empty(); }

    /// A bundle of the one catalog whose identifier equals `localization` ignoring letter case; nothing if absent.
    std::shared_ptr<const KitTextBundle> subBundle(const QString &localization) const;

    /// The localizations in the order of the given UI languages (KitLocalization::preferredLocalizations).
    QStringList preferredLocalizations(const QStringList &uiLanguages) const;

    /// The entry of `sourceText` in the catalog of `localization`; the source text itself when the catalog or the
    /// entry is missing. `count` picks the plural form.
    QString lookup(const QString &localization, const char *sourceText, std::optional<qint64> count = {}) const;

private:
    KitTextBundle() = default;

    QString m_folder;
    std::map<QString, std::shared_ptr<QTranslator>> m_catalogs;
};

} // namespace zelvo
