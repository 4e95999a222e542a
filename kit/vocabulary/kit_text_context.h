#pragma once

#include "kit/vocabulary/kit_text_argument.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// How a text enumeration looks its keys up and formats its arguments. Every `...Localization` of the core
/// library uses this as its `Context`.
struct KitTextContext
{
    /// Looks a source text up; `count` selects the plural form of an entry with plural forms.
    using Lookup = std::function<QString(const char *sourceText, std::optional<qint64> count)>;

    QLocale locale;
    Lookup localized;

    /// The context of the running process, made afresh on each call: the locale of the kit bundle's first
    /// preferred localization ("zh-Hans" when it has none), lookups in the kit bundle.
    static KitTextContext current();
    /// Locale "zh-Hans", lookups in the canonical Chinese catalog: for texts that are stored rather than shown,
    /// so that they do not depend on the interface language.
    static KitTextContext canonicalZhHans();

    QString text(const char *sourceText) const;
    QString text(const char *sourceText, qint64 count) const;
    /// Looks the source text up and fills the arguments (KitTextFormatter).
    QString format(const char *sourceText, const QList<KitTextArgument> &arguments) const;
    /// The same for an entry with plural forms, the form chosen by `count`.
    QString formatPlural(const char *sourceText, qint64 count, const QList<KitTextArgument> &arguments) const;
};

} // namespace zelvo
