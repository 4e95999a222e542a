#pragma once

// Equality of the texts that tool results carry: canonically equivalent texts are the same text (a name typed with a
// combining accent equals the same name precomposed). Lists compare in order, sets as sets.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo::CanonicalTextEquality {

bool same(const QString &a, const QString &b);
bool same(const std::optional<QString> &a, const std::optional<QString> &b);
/// Element by element, in order.
bool same(const QStringList &a, const QStringList &b);
/// The same members, in any order.
bool same(const QSet<QString> &a, const QSet<QString> &b);
/// Both absent, or both present and the same members.
bool same(const std::optional<QSet<QString>> &a, const std::optional<QSet<QString>> &b);

} // namespace zelvo::CanonicalTextEquality
