/*
 * Compares texts in Unicode composed form (NFC), so that precomposed and combining spellings count
 * as equal. The list and optional overloads reduce to the plain text or set comparison; sets are
 * composed first and then compared as wholes.
 */
#include "kit/tools/canonical_text_equality.h"

namespace zelvo::CanonicalTextEquality {

namespace {

// The result can be smaller than `texts`: "é" and "e" with U+0301 become one member.
QSet<QString> canonicalTextSet(const QSet<QString> &texts)
{
    QSet<QString> composed;
    composed.reserve(texts.size());
    for (const QString &text : texts)
        composed.insert(text.normalized(QString::NormalizationForm_C));
    return composed;
}

} // namespace

bool same(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both absent here, so `!a` already means equal.
    return !a || same(*a, *b);
}

bool same(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

bool same(const QSet<QString> &a, const QSet<QString> &b)
{
    if (a == b)
        return true;
    // Two members of one set may compose to the same text, so the sizes alone decide nothing here.
    return canonicalTextSet(a) == canonicalTextSet(b);
}

bool same(const std::optional<QSet<QString>> &a, const std::optional<QSet<QString>> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

} // namespace zelvo::CanonicalTextEquality
