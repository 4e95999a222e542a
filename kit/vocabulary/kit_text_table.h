#pragma once

#include "kit/vocabulary/kit_text_argument.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace zelvo {

/// One text of a localization table: its key, its Chinese source text (the lookup key) and whether the catalogs
/// hold plural forms for it.
template<typename Key>
struct KitTextEntry
{
    Key key;
    const char *source;
    bool plural;
};

/// A table of texts in the declaration order of their keys, so that a key indexes its own entry.
template<typename Key, std::size_t N>
using KitTextTable = std::array<KitTextEntry<Key>, N>;

template<typename Key, std::size_t N>
constexpr bool followsDeclarationOrder(const KitTextTable<Key, N> &table)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].key) != i)
            return false;
    }
    return true;
}

template<typename Key, std::size_t N>
constexpr const KitTextEntry<Key> &kitTextEntry(const KitTextTable<Key, N> &table, Key key)
{
    return table[static_cast<std::size_t>(key)];
}

/// The keys of a table in declaration order.
template<typename Key, std::size_t N>
QList<Key> kitTextKeys(const KitTextTable<Key, N> &table)
{
    QList<Key> keys;
    keys.reserve(qsizetype(N));
    for (const KitTextEntry<Key> &entry : table)
        keys.append(entry.key);
    return keys;
}

/// Formats a key's text in `context`; entries with plural forms pick theirs by `count` when one is given.
template<typename Key, std::size_t N>
QString formatKitText(const KitTextTable<Key, N> &table, const KitTextContext &context, Key key,
                      const QList<KitTextArgument> &arguments, std::optional<qint64> count = std::nullopt)
{
    const KitTextEntry<Key> &entry = kitTextEntry(table, key);
    if (entry.plural && count)
        return context.formatPlural(entry.source, *count, arguments);
    return context.format(entry.source, arguments);
}

} // namespace zelvo
